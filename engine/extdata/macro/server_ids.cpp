/*
 * Looks up values in text made of "key=value" lines. GetServerIds passes the open package's server
 * information to GetServerIdsFrom, which calls FindServerValue once for each id; the first line
 * that starts with the key wins.
 */
#include "engine/extdata/macro/server_ids.h"

#include "engine/document/package/package.h"

bool FindServerValue(std::string_view info, std::string_view key, std::string& out) {
    size_t at = 0;
    // Position and size may be equal: an empty last line is looked at too, and then the loop ends.
    while (at <= info.size()) {
        size_t end = info.find('\n', at);
        if (end == std::string_view::npos) end = info.size();
        std::string_view line = info.substr(at, end - at);
        if (line.substr(0, key.size()) == key) {
            line.remove_prefix(key.size());
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            out.assign(line);
            return true;
        }
        at = end + 1;
    }
    return false;
}

void GetServerIdsFrom(std::string_view info, std::string& rcv, std::string& sid, std::string& gid, std::string& uid) {
    // FindServerValue leaves its output untouched when the key is missing, so old values are
    // cleared first.
    rcv.clear();
    sid.clear();
    gid.clear();
    uid.clear();
    FindServerValue(info, "WQD_RCV=", rcv);
    FindServerValue(info, "SID=", sid);
    FindServerValue(info, "GID=", gid);
    FindServerValue(info, "UID=", uid);
}

void GetServerIds(std::string& rcv, std::string& sid, std::string& gid, std::string& uid) {
    GetServerIdsFrom(Package().ServerInfoText, rcv, sid, gid, uid);
}
