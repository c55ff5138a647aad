#pragma once
// What a road says of a sheet library it could not use (CP932): the
// specified text where it names the case, with the library file under it;
// where it names a wrong one, ours in its place, with the file and its true
// cause (platform/failure.h words it). A library looked for in the
// program's folder because no unit settings file named the system folder
// is said by those files.
#include <string>

// The library's title could not be read: the specified text says the
// library is not there ("指定の「ポルナライブラリ」はありません").
std::string LibraryNotReadText(const std::string& libraryName);
// The library was not found by its name (the save's look): the specified
// "指定の「書類ライブラリ」が見つかりません" for one not there.
std::string LibraryNotFoundText(const std::string& libraryName);
// The form was not found in the library: the specified text says it is not
// in it ("指定の書式が「ポルナライブラリ」にありません").
std::string MemberNotFoundText(const std::string& libraryName);
// The form's sheet could not be read from the library.
std::string SheetNotReadText(const std::string& libraryName);
