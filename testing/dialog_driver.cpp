/*
 * Plays queued user actions into dialogs as they open, and answers common dialogs and pop-up menus
 * from queues of their own. The driver's constructor hooks three callbacks and its destructor
 * unhooks them. Each opening goes to Opened, which records the dialog, takes the oldest script for
 * its template and posts RunStep; RunStep does one step and posts itself for the next. Scripts and
 * answers therefore have to be queued before the dialog they are meant for opens. Posted calls
 * share a flag with the driver, so those that fire after its end do nothing.
 */
#include "testing/dialog_driver.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <stdexcept>

#include "platform/ui/controls.h"
#include "platform/ui/user_input.h"

namespace qrx::testing {

namespace {

// Builds the text a failed step throws, which ends up in Errors(): "press", 1 and "not usable"
// give "press 1: not usable".
std::string Describe(const char* what, int id, const char* why) {
    return std::string(what) + " " + std::to_string(id) + ": " + why;
}

}  // namespace

const StaticRecord* DialogRecord::StaticAt(int x, int y) const {
    // The point goes through the conversion as an empty rectangle; only its left and top are used.
    const Rect px = DialogUnitsToPixels(Rect{x, y, x, y}, units);
    const StaticRecord* found = nullptr;
    // No stop at the first match: a label inside a group box made earlier replaces the box as the
    // answer.
    for (const StaticRecord& s : statics)
        if (s.rect.Contains(Point{px.left, px.top})) found = &s;
    return found;
}

// Compares bytes exactly, so the text must be given in CP932. The pointer leads into this record's
// own list and is good only while that stays unchanged.
const StaticRecord* DialogRecord::StaticWithText(std::string_view cp932) const {
    for (const StaticRecord& s : statics)
        if (s.text == cp932) return &s;
    return nullptr;
}

DialogScript& DialogScript::Type(int id, std::string_view cp932) {
    // Copied because the step runs later, when the caller's buffer may be gone.
    std::string text(cp932);
    steps_.push_back([id, text](Dialog& d) {
        if (!sim::ReplaceText(d.ItemHandle(id), text)) throw std::runtime_error(Describe("type", id, "not usable"));
    });
    return *this;
}

DialogScript& DialogScript::Check(int id, int state) {
    steps_.push_back([id, state](Dialog& d) {
        auto* b = d.ItemAs<ButtonControl>(id);
        if (!b) throw std::runtime_error(Describe("check", id, "no such button"));
        // The state is looked at before each click, so a button already right gets no click. A
        // three-state box going from 0 to 2 takes two clicks, and the third round ends the loop.
        for (int i = 0; i < 3 && b->GetCheck() != state; ++i)
            if (!sim::ClickButton(b->Handle())) throw std::runtime_error(Describe("check", id, "not usable"));
        // Reached, for example, when a two-state box is asked for state 2.
        if (b->GetCheck() != state) throw std::runtime_error(Describe("check", id, "state not reachable by clicks"));
    });
    return *this;
}

DialogScript& DialogScript::Pick(int id, int index) {
    steps_.push_back([id, index](Dialog& d) {
        if (!sim::PickItem(d.ItemHandle(id), index)) throw std::runtime_error(Describe("pick", id, "not usable"));
    });
    return *this;
}

DialogScript& DialogScript::Press(int id) {
    steps_.push_back([id](Dialog& d) {
        if (!sim::ClickButton(d.ItemHandle(id))) throw std::runtime_error(Describe("press", id, "not usable"));
    });
    return *this;
}

DialogScript& DialogScript::Key(unsigned vk, unsigned mods) {
    steps_.push_back([vk, mods](Dialog& d) {
        // The focus is looked up when the step runs, not when the script is written. With no
        // focus, or focus in another top-level window, the dialog itself gets the key.
        Hwnd target = GetFocus();
        if (!target || GetTopLevel(target) != d.Handle()) target = d.Handle();
        sim::Key(target, vk, mods);
    });
    return *this;
}

// A step may throw a std::exception to report failure; RunStep catches it and keeps its text. An
// empty function would count as a snapshot.
DialogScript& DialogScript::Do(std::function<void(Dialog&)> step) {
    steps_.push_back(std::move(step));
    return *this;
}

DialogScript& DialogScript::Snapshot() {
    steps_.push_back(nullptr);  // the driver records the dialog at an empty step
    return *this;
}

DialogDriver::DialogDriver(Mode mode) : mode_(mode) {
    SetDialogObserver([this](Dialog& d) { Opened(d); });
    SetCommonDialogResponder([this](CommonDialogCall& c) {
        CommonCall rec{c.kind, c.title, c.file ? c.file->filter : std::string(), c.file ? c.file->flags : 0u};
        // Kept before an answer is looked for, so cancelled calls are listed too. Filter and flags
        // stay empty and 0 for anything but a file dialog.
        commonCalls_.push_back(rec);
        if (commonAnswers_.empty()) return false;
        auto answer = commonAnswers_.front();
        // The answer is used up even if it is for another kind of dialog: a colour answer met by a
        // file dialog returns false and is gone.
        commonAnswers_.pop_front();
        return answer(c);
    });
    SetPopupMenuResponder([this](const Menu& m, Point, Hwnd) {
        MenuCall rec;
        // Flattens submenus into the two lists in the order shown, an id and its state at the same
        // index.
        std::function<void(const Menu&)> walk = [&](const Menu& menu) {
            for (int i = 0; i < menu.ItemCount(); ++i) {
                if (Menu* sub = menu.SubMenu(i)) {
                    walk(*sub);
                    continue;
                }
                int id = menu.ItemId(i);
                if (id <= 0) continue;
                rec.ids.push_back(id);
                rec.states.push_back(menu.ItemState(id));
            }
        };
        walk(m);
        menuCalls_.push_back(rec);
        if (menuAnswers_.empty()) return 0;
        int cmd = menuAnswers_.front();
        menuAnswers_.pop_front();
        return cmd;
    });
}

DialogDriver::~DialogDriver() {
    *alive_ = false;
    if (mode_ == Mode::Strict) {
        for (const auto& [id, left] : scripts_)
            if (!left.empty()) ADD_FAILURE() << "dialog " << id << ": " << left.size() << " script(s) never ran";
        // next_ counts the steps begun: with 2 of 5 begun, the message says "closed before step 3
        // of 5".
        for (const auto& [id, script] : started_)
            if (script->next_ < script->steps_.size())
                ADD_FAILURE() << "dialog " << id << ": closed before step " << script->next_ + 1 << " of "
                              << script->steps_.size();
        if (!commonAnswers_.empty()) ADD_FAILURE() << commonAnswers_.size() << " common dialog answer(s) never used";
        if (!menuAnswers_.empty()) ADD_FAILURE() << menuAnswers_.size() << " menu choice(s) never used";
    }
    SetDialogObserver(nullptr);
    SetCommonDialogResponder(nullptr);
    SetPopupMenuResponder(nullptr);
}

// Answers already queued stay in the queue, so a strict driver still reports them as never used.
void DialogDriver::LeaveCommonDialogsToTheScreen() { SetCommonDialogResponder(nullptr); }

void DialogDriver::AnswerFile(std::string winPath, int filterIndex) {
    commonAnswers_.push_back([winPath, filterIndex](CommonDialogCall& c) {
        if (!c.file) return false;
        c.file->fileName = winPath;
        c.file->filterIndex = filterIndex;
        return true;
    });
}

// Packs the result into one string with embedded nulls: folder, null, then each name with its
// null, then one more null to end the list.
void DialogDriver::AnswerFiles(std::string winFolder, std::vector<std::string> names) {
    commonAnswers_.push_back([winFolder, names](CommonDialogCall& c) {
        if (!c.file) return false;
        std::string out = winFolder;
        out += '\0';
        for (const std::string& n : names) {
            out += n;
            out += '\0';
        }
        out += '\0';
        c.file->fileName = out;
        return true;
    });
}

void DialogDriver::AnswerFolder(std::string winPath) {
    commonAnswers_.push_back([winPath](CommonDialogCall& c) {
        if (!c.folder) return false;
        *c.folder = winPath;
        return true;
    });
}

void DialogDriver::AnswerColor(ColorRef color) {
    commonAnswers_.push_back([color](CommonDialogCall& c) {
        if (!c.color) return false;
        *c.color = color;
        return true;
    });
}

void DialogDriver::AnswerFont(FontChoice font) {
    commonAnswers_.push_back([font](CommonDialogCall& c) {
        if (!c.font) return false;
        *c.font = font;
        return true;
    });
}

// Takes a place in the same queue, so an answer added after it goes to the dialog that follows.
void DialogDriver::CancelNext() {
    commonAnswers_.push_back([](CommonDialogCall&) { return false; });
}

void DialogDriver::ChooseFromMenu(int cmd) { menuAnswers_.push_back(cmd); }

// The returned reference stays good until the driver goes, as the script is held first in the
// queue and then in started_.
DialogScript& DialogDriver::When(int templateId) {
    auto s = std::make_shared<DialogScript>();
    scripts_[templateId].push_back(s);
    return *s;
}

DialogRecord DialogDriver::Record(Dialog& d) {
    DialogRecord r;
    r.templateId = d.TemplateId();
    r.caption = d.GetText();
    r.units = d.BaseUnits();
    for (Hwnd h : ChildWindows(d.Handle())) {
        Window* w = WindowFromHandle(h);
        int id = w->Id();
        if (id == -1) {
            StaticRecord s;
            s.className = w->ClassName();
            s.text = GetWindowText(h);
            const Rect screen = w->GetWindowRect();
            // Only the corner is converted and the size is added back: a control at screen 110,220
            // sized 50 by 20, with the client origin at 100,200, becomes 10,20 to 60,40.
            const Point topLeft = d.ScreenToClient(Point{screen.left, screen.top});
            s.rect = Rect{topLeft.x, topLeft.y, topLeft.x + screen.Width(), topLeft.y + screen.Height()};
            s.enabled = IsWindowEnabled(h);
            s.visible = IsWindowVisible(h);
            r.statics.push_back(s);
            continue;
        }
        r.texts[id] = GetWindowText(h);
        r.enabled[id] = IsWindowEnabled(h);
        r.visible[id] = IsWindowVisible(h);
        if (auto* b = dynamic_cast<ButtonControl*>(w)) r.checks[id] = b->GetCheck();
        if (auto* l = dynamic_cast<ListControlBase*>(w)) {
            std::vector<std::string> items;
            for (int i = 0; i < l->GetCount(); ++i) items.push_back(l->GetString(i));
            r.items[id] = items;
            r.selections[id] = l->GetSelIndex();
        }
    }
    return r;
}

void DialogDriver::Opened(Dialog& d) {
    DialogRecord rec = Record(d);
    auto it = scripts_.find(d.TemplateId());
    std::shared_ptr<DialogScript> script;
    if (it != scripts_.end() && !it->second.empty()) {
        script = it->second.front();
        it->second.pop_front();
    }
    rec.scripted = script != nullptr;
    records_.push_back(rec);
    // Kept after leaving the queue so that the destructor can tell whether all its steps were
    // begun.
    if (script) started_.emplace_back(d.TemplateId(), script);
    Hwnd h = d.Handle();
    if (!script) {
        if (d.IsModal()) {
            auto alive = alive_;
            // Holds the handle rather than the dialog, which may be gone when the timer fires; the
            // lookup then yields null and nothing is ended.
            QTimer::singleShot(0, [h, alive] {
                if (!*alive) return;
                if (auto* dd = dynamic_cast<Dialog*>(WindowFromHandle(h))) dd->EndDialog(IDCANCEL);
            });
        }
        return;
    }
    // The steps run inside the dialog's own loop, one event each.
    auto alive = alive_;
    QTimer::singleShot(0, [this, h, script, alive] {
        if (*alive) RunStep(h, script, 0);
    });
}

void DialogDriver::RunStep(Hwnd h, std::shared_ptr<DialogScript> script, size_t index) {
    auto* d = dynamic_cast<Dialog*>(WindowFromHandle(h));
    // An earlier step, such as a button press, may have closed the dialog; the remaining steps are
    // then dropped.
    if (!d || (d->IsModal() && !d->IsRunning())) return;
    if (index >= script->steps_.size()) {
        if (d->IsModal()) {
            DialogRecord r = Record(*d);
            r.scripted = true;
            r.leftOpen = true;
            records_.push_back(r);
            d->EndDialog(kLeftOpen);
        }
        return;
    }
    // Set before the step runs, so a step that closes the dialog or fails still counts as begun.
    script->next_ = index + 1;
    auto& step = script->steps_[index];
    if (!step) {
        DialogRecord r = Record(*d);
        r.scripted = true;
        records_.push_back(r);
    } else {
        try {
            step(*d);
        } catch (const std::exception& e) {
            // A failed step does not end the script; the next one is still posted.
            errors_.push_back(e.what());
            if (mode_ == Mode::Strict)
                ADD_FAILURE() << "dialog " << d->TemplateId() << ", step " << index + 1 << ": " << e.what();
        }
    }
    auto alive = alive_;
    // Posted only once the step has returned, so a step that opens another modal dialog holds this
    // script back until that one closes, while the inner dialog runs its own.
    QTimer::singleShot(0, [this, h, script, index, alive] {
        if (*alive) RunStep(h, script, index + 1);
    });
}

}  // namespace qrx::testing
