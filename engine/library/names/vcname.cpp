/*
 * Reads and writes the name records of a sheet and looks them up by group and name. The list forms
 * store a count and pass each record to VCname, and the handle forms wrap a reader or writer
 * around the same code. Reading and writing must use the same full flag, since the stored bytes do
 * not say which form they are in.
 */
#include "engine/library/names/vcname.h"

#include "engine/common/env/fio.h"
#include "engine/common/items/items.h"
#include "engine/common/items/record_io.h"

VCname::VCname(int value_, int index_, const char* name) : value(value_), index(index_) {
    if (name) name_ = name;
}

bool VCname::Read(RecordReader& r, bool full) {
    number = full ? r.I16() : 0;
    group = r.I16();
    name_.clear();
    comment_.clear();
    r.Text(name_, kVCnameTextMax + 1);
    if (full) r.Text(comment_, kVCnameTextMax + 1);
    return r.ok();
}

void VCname::Read(int handle, bool full) {
    RecordReader r(handle);
    Read(r, full);
}

void VCname::Write(RecordWriter& w, bool full) const {
    if (full) w.I16(int16_t(number));
    w.I16(int16_t(group));
    // Cut to 255 bytes so that, with the NUL counted, the length is at most the 256 that Read
    // allows.
    w.Text(name_.substr(0, kVCnameTextMax));
    if (full) w.Text(comment_.substr(0, kVCnameTextMax));
}

void VCname::Write(int handle, bool full) const {
    RecordWriter w(handle);
    Write(w, full);
}

bool VCnames::Read(RecordReader& r, bool full) {
    clear();
    // Each record holds at least its group and a one-byte name.
    const size_t count = r.Count(full ? 7 : 3);
    for (size_t i = 0; i < count && r.ok(); ++i) {
        VCname v(-1, 0, nullptr);
        if (!v.Read(r, full)) break;
        push_back(std::move(v));
    }
    return r.ok();
}

void VCnames::Read(int handle, bool full) {
    RecordReader r(handle);
    Read(r, full);
}

void VCnames::Write(RecordWriter& w, bool full) const {
    w.Count(size());
    for (const VCname& v : *this) v.Write(w, full);
}

void VCnames::Write(int handle, bool full) const {
    RecordWriter w(handle);
    Write(w, full);
}

int VCnames::FindOrAdd(std::string_view groupKey, std::string_view name, TDicAry& groups) {
    for (size_t i = 0; i < size(); ++i) {
        const VCname& v = (*this)[i];
        if (v.GetName() != name) continue;
        // Both name and group key must match. With "A" stored under "S1", a search for "A" under
        // "S2" adds a second "A", and the group too if groups lacks it. The range test passes over
        // records whose group index fits no entry, such as the default -1.
        if (v.group >= 0 && size_t(v.group) < groups.size() && groups[size_t(v.group)].key == groupKey) return int(i);
    }
    VCname added(-1, 0, nullptr);
    added.SetName(name);
    int g = -1;
    for (size_t i = 0; i < groups.size(); ++i)
        if (groups[i].key == groupKey) {
            g = int(i);
            break;
        }
    if (g < 0) {
        TDic d;
        d.key = std::string(groupKey);
        groups.push_back(std::move(d));
        g = int(groups.size()) - 1;
    }
    added.group = g;
    push_back(std::move(added));
    return int(size()) - 1;
}
