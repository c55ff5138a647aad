#pragma once
// Tagged item files: item values in the engine's CSV dialect inside a frame
// that begins with the record "<WQD>". The package reader takes the header
// values of such a file.
#include <string>

// 0 when the file begins with the five bytes "<WQD>", -1 otherwise or when
// it cannot be read.
int IsTaggedItemFile(const char* path);

// The header values of a tagged file: the two values of its "/=" record
// (title, then name) and the values of "*genba" (site name), "*s_name"
// (send text), "*gnbmode" (site mode) and "*cnvmode" (conversion mode).
// All outputs start empty; 0 when title and name were both found.
int ReadTaggedFileHeader(const char* path, std::string& title, std::string& name, std::string& genba,
                         std::string& sName, std::string& gnbMode, std::string& cnvMode);
