#pragma once
// The photo layout of a document: which photo information fields its photo
// sheet shows, in which order, under which name, over how many lines and in
// how many columns. It is the value of the entry item "写真FMT", and layouts
// are kept for reuse in ".PAF" files of the folder "PixCsv". Three dialogs
// edit it: the layout (2515), its save (2516) and its open (2517).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/common/items/items.h"
#include "engine/common/ui/dialog_base.h"

struct PhotoLayoutHeader {
    int32_t ratio = 30;   // share of a column given to the names, percent
    int32_t columns = 1;  // columns of the photo sheet
};

// Every occurrence of sep ends a piece (empty pieces count); the text after
// the last one is a piece only when it is not empty. Bytes are compared.
void SplitBySeparator(char sep, std::string_view text, std::vector<std::string>& pieces);
// Entries: number = line count, key = field name, value = display name.
void ParsePhotoLayout(std::string_view text, TDicAry& entries, PhotoLayoutHeader& header);
void FormatPhotoLayout(std::string& out, const TDicAry& entries, const PhotoLayoutHeader& header);

// The field names the layout dialog offers, in order.
const std::vector<std::string>& PhotoFieldNames();
// The row of an entry in the layout dialog: the field name in 18 bytes,
// " | ", the line count, " | ", the display name.
std::string PhotoLayoutRowText(const TDic& entry);

// The folder of the layout files (no trailing backslash).
std::string PixCsvFolder();
// A layout file: "GALVO", "0", the comment, the layout text. False for a
// file of another form; fileName gets the base name without extension.
bool ReadPicLayoutFile(const std::string& path, std::string& fileName, std::string& comment, std::string& layout);
// Writes a complete new file and puts it in place of the old one; false
// (and the old file as it was) on any failure.
bool WritePicLayoutFile(const std::string& path, const std::string& comment, const std::string& layout);

class TPicInfoSetDlg : public T3DDialog {
public:
    TPicInfoSetDlg(qrx::Hwnd parent, PhotoLayoutHeader& header, TDicAry& entries,
                   const std::vector<std::string>& names);

    const TDicAry& Working() const { return work_; }

protected:
    void SetupWindow() override;
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;
    void OnVScroll(unsigned code, int pos, qrx::Hwnd ctl) override;
    void CmOk() override;

private:
    bool ReadRatio(int& ratio);
    void ShowHeader();
    void RebuildRows();
    void RefreshRow(int row);
    void UpdateEntrySelection();
    int SelectedEntry() const;
    void Add();
    void Remove();
    void Move(int by);
    void StepLines(int by);
    void TakeDisplayName();
    void Import();
    void Save();

    PhotoLayoutHeader& header_;
    TDicAry& entries_;
    const std::vector<std::string>& names_;
    TDicAry work_;
    bool storing_ = false;   // a display name is being taken: the edit is not set again
    bool settingName_ = false;  // the program sets the edit: no change to take
};

class TPicLayoutSave : public T3DDialog {
public:
    TPicLayoutSave(qrx::Hwnd parent, const PhotoLayoutHeader& header, const TDicAry& entries);

protected:
    void SetupWindow() override;
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;
    void CmOk() override;

private:
    const PhotoLayoutHeader& header_;
    const TDicAry& entries_;
    std::string folder_;
};

class TPicLayoutOpen : public T3DDialog {
public:
    TPicLayoutOpen(qrx::Hwnd parent, PhotoLayoutHeader& header, TDicAry& entries);

protected:
    void SetupWindow() override;
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;
    void CmOk() override;

private:
    struct LayoutFile {
        std::string name, comment, layout;
    };
    int SelectedFile() const;
    void UpdateSelection();

    PhotoLayoutHeader& header_;
    TDicAry& entries_;
    std::vector<LayoutFile> files_;
};

// Runs dialog 2515; true whenever it ran (OK or Cancel). answer (when
// given) gets the dialog's result.
bool RunPicInfoSetDlg(qrx::Hwnd parent, PhotoLayoutHeader& header, TDicAry& entries,
                      const std::vector<std::string>& names, int* answer = nullptr);
// Edits the layout held by the items' "写真FMT" (the last of that name);
// the item changes on OK only, and the window is repainted then.
void EditPhotoLayout(qrx::Hwnd window, Tkdats& items);
