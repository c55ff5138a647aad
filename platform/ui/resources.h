#pragma once
// User-interface resources of a module (dialog templates, menus,
// accelerator tables, string tables, tool bars, pictures), read from
// resource scripts: text files of our own format, described at the top of
// resources/ui_example.rsrc. Texts are CP932 once read.
//
// Each deliverable is a module with its own resources ("qrxwin", "qrxweb",
// ...): the files <resource folder>/<module>.rsrc and
// <resource folder>/<module>/*.rsrc, read on first use.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/accelerator.h"

namespace qrx {

// A resource is named by a number or by a name ("MJRH_BMP"); names compare
// without regard to case.
struct ResId {
    ResId(int n) : num(n) {}  // NOLINT: ids are numbers in most places
    ResId(const char* s) : name(s) {}
    ResId(std::string_view s) : name(s) {}
    int num = -1;
    std::string name;
    std::string Key() const;
};

struct ControlTemplate {
    std::string cls;  // static, edit, button, check, radio, group, listbox, combobox, scrollbar, updown
    int id = -1;
    std::string text;  // CP932
    int x = 0, y = 0, w = 0, h = 0;  // dialog units
    std::uint32_t style = 0, exStyle = 0;
};

struct DialogTemplate {
    std::string key;  // id or name
    int id = -1;
    int x = 0, y = 0, w = 0, h = 0;  // dialog units; w and h are the client area
    std::uint32_t style = 0, exStyle = 0;
    std::string caption;   // CP932
    int fontPoints = 9;
    std::string fontFace;  // CP932
    std::vector<ControlTemplate> controls;
    std::string module;  // whose resources the template's icon statics name
    const ControlTemplate* Control(int id) const;
};

struct MenuTemplateItem {
    enum Kind { kItem, kSeparator, kPopup } kind = kItem;
    int id = 0;
    std::string text;      // CP932; may hold "\t" or "\b" before the key text
    unsigned flags = 0;    // MF_CHECKED, MF_GRAYED (menu.h)
    std::vector<MenuTemplateItem> items;  // of a pop-up
};

struct ToolBarTemplate {
    std::string imageFile;  // Linux path of the image strip, empty when none
    int imageW = 16, imageH = 15;
    std::vector<int> buttons;  // command ids; 0 is a separator
};

struct ImageResource {
    std::string file;  // Linux path
    int hotX = 0, hotY = 0;
};

class ResourceSet {
public:
    // Reads one script (UTF-8). baseFolder (Linux) resolves image files.
    // On a fault nothing of the script is kept and the answer is false,
    // with "line N: what" in error.
    bool Parse(std::string_view text, std::string_view baseFolder, std::string* error);
    // Dialog templates read afterwards belong to this module.
    void SetModuleName(std::string_view module) { module_ = module; }

    std::shared_ptr<const DialogTemplate> Dialog(const ResId& id) const;
    // Keys of every dialog (numbers as digits, names upper-cased).
    std::vector<std::string> DialogKeys() const;
    std::optional<std::string> String(int id) const;
    const MenuTemplateItem* Menu(const ResId& id) const;  // a pop-up holding the menu's items
    std::shared_ptr<const AcceleratorTable> Accelerators(const ResId& id) const;
    const ToolBarTemplate* ToolBar(const ResId& id) const;
    const ImageResource* Bitmap(const ResId& id) const;
    const ImageResource* Icon(const ResId& id) const;
    const ImageResource* Cursor(const ResId& id) const;

private:
    std::map<std::string, std::shared_ptr<const DialogTemplate>> dialogs_;
    std::map<int, std::string> strings_;
    std::map<std::string, MenuTemplateItem> menus_;
    std::map<std::string, std::shared_ptr<const AcceleratorTable>> accels_;
    std::map<std::string, ToolBarTemplate> toolbars_;
    std::map<std::string, ImageResource> bitmaps_, icons_, cursors_;
    std::string module_;
};

// Folder of the resource scripts (Linux): $QRX_RESOURCES, else the folder
// "resources" beside the program, else "../share/qrx/resources" from the
// program's folder (an installed tree, or a build folder anywhere), else the
// nearest "resources" folder above the program's folder.
std::string ResourceFolder();

// Resources of a module, read on first use.
const ResourceSet& ModuleResources(std::string_view module);
// Adds a script's resources to a module (later definitions replace earlier
// ones with the same id).
bool AddResourceText(std::string_view module, std::string_view text, std::string* error = nullptr);
// Forgets what was read, so the next use reads the files again.
void ResetModuleResources();

// A string resource (CP932); empty when missing.
std::string LoadResString(std::string_view module, int id);

}  // namespace qrx
