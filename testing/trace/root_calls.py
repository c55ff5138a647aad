#!/usr/bin/env python3
"""Lists the file calls of an strace log that reach a folder under a data
root by a path string: an absolute path under the root, or several names
from one descriptor ("a/b"), which the kernel resolves again through
folders any member of the group can swap.

usage: root_calls.py ROOT[:ROOT...] TRACE [TRACE...]
(several folders a group shares, parted by ":")
Prints each such call (with its stack when the trace has one) and exits 1
when there is any, 0 when none.
"""
import re
import sys

# The path arguments of the calls strace's %file class shows: which
# arguments are paths, and whether each comes with a folder descriptor.
# (index of the path, index of its folder descriptor or None)
PATH_ARGS = {
    "open": [(0, None)], "creat": [(0, None)], "stat": [(0, None)], "lstat": [(0, None)],
    "access": [(0, None)], "faccessat": [(1, 0)], "faccessat2": [(1, 0)],
    "openat": [(1, 0)], "openat2": [(1, 0)], "newfstatat": [(1, 0)], "fstatat64": [(1, 0)],
    "statx": [(1, 0)], "readlink": [(0, None)], "readlinkat": [(1, 0)],
    "unlink": [(0, None)], "unlinkat": [(1, 0)], "rmdir": [(0, None)],
    "mkdir": [(0, None)], "mkdirat": [(1, 0)], "rename": [(0, None), (1, None)],
    "renameat": [(1, 0), (3, 2)], "renameat2": [(1, 0), (3, 2)],
    "link": [(0, None), (1, None)], "linkat": [(1, 0), (3, 2)],
    "symlink": [(1, None)], "symlinkat": [(2, 1)],
    "chmod": [(0, None)], "fchmodat": [(1, 0)], "chown": [(0, None)], "lchown": [(0, None)],
    "fchownat": [(1, 0)], "utimensat": [(1, 0)], "utime": [(0, None)], "utimes": [(0, None)],
    "futimesat": [(1, 0)], "truncate": [(0, None)], "chdir": [(0, None)], "chroot": [(0, None)],
    "execve": [(0, None)], "execveat": [(1, 0)], "mknod": [(0, None)], "mknodat": [(1, 0)],
    "getxattr": [(0, None)], "lgetxattr": [(0, None)], "setxattr": [(0, None)],
    "lsetxattr": [(0, None)], "listxattr": [(0, None)], "llistxattr": [(0, None)],
    "removexattr": [(0, None)], "lremovexattr": [(0, None)], "statfs": [(0, None)],
    "inotify_add_watch": [(1, None)], "name_to_handle_at": [(1, 0)],
}

CALL = re.compile(r"^(?:\[pid\s+\d+\]\s*|\d+\s+)?(?P<name>[a-z0-9_]+)\((?P<args>.*)$")


def split_args(text):
    """The top-level arguments of a call as strace prints them."""
    args, cur, depth, quoted, escaped = [], [], 0, False, False
    for ch in text:
        if quoted:
            cur.append(ch)
            if escaped:
                escaped = False
            elif ch == "\\":
                escaped = True
            elif ch == '"':
                quoted = False
            continue
        if ch == '"':
            quoted = True
            cur.append(ch)
        elif ch in "[{(":
            depth += 1
            cur.append(ch)
        elif ch in "]})":
            if depth == 0:
                args.append("".join(cur).strip())
                return args
            depth -= 1
            cur.append(ch)
        elif ch == "," and depth == 0:
            args.append("".join(cur).strip())
            cur = []
        else:
            cur.append(ch)
    args.append("".join(cur).strip())
    return args


def unquote(arg):
    if len(arg) < 2 or arg[0] != '"':
        return None
    body = arg[1:].split('"')[0] if '\\' not in arg else arg[1:arg.rfind('"')]
    try:
        return body.encode("latin-1").decode("unicode_escape").encode("latin-1").decode("utf-8", "replace")
    except (UnicodeDecodeError, UnicodeEncodeError):
        return body


def offending(roots, name, args):
    """Why the call names a path under the root by a string, or None."""
    for path_at, dir_at in PATH_ARGS.get(name, []):
        if path_at >= len(args):
            continue
        path = unquote(args[path_at])
        if path is None or path == "":
            continue
        if path.startswith("/"):
            for root in roots:
                if path == root or path.startswith(root + "/"):
                    return "a full path under %s: %s" % (root, path)
            continue
        # Relative from a folder's descriptor: one name only. (The runs
        # start outside the root, so a path from the current folder is
        # no path under it.)
        folder = args[dir_at] if dir_at is not None and dir_at < len(args) else "AT_FDCWD"
        if folder != "AT_FDCWD" and "/" in path.rstrip("/"):
            return "several names from %s: %s" % (folder, path)
    return None


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    roots = [r.rstrip("/") for r in sys.argv[1].split(":") if r]
    found = 0
    for trace in sys.argv[2:]:
        with open(trace, encoding="utf-8", errors="replace") as f:
            lines = f.read().splitlines()
        i = 0
        while i < len(lines):
            line = lines[i]
            i += 1
            m = CALL.match(line)
            stack = []
            while i < len(lines) and lines[i].startswith(" > "):
                stack.append(lines[i])
                i += 1
            if not m:
                continue
            why = offending(roots, m.group("name"), split_args(m.group("args")))
            if why:
                found += 1
                print("%s: %s\n  %s" % (trace, why, line.strip()))
                for s in stack[:14]:
                    print("   " + s.strip())
    print("%d call(s) reach a shared folder by a path string" % found)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
