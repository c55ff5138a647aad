#pragma once
// Draws a page of the first document of a package as the viewer paints it:
// the form layer, the entry layer with the package's pictures placed, the
// entered values in the input items, then the seals.
#include <string>
#include <vector>

namespace wqdtool {

// page counts from 0; dpi is pixels per inch. Writes a PNG at a Linux
// path, drawn in bands of bandRows rows (0: as many as make a few
// megabytes). False with a reason on failure, naming the picture as
// shownPng (as the user gave it; empty: the path); a picture that could
// not be written whole leaves what was at its name as it was.
bool RenderPackagePage(const std::string& winPath, int page, int dpi, const std::string& pngLinuxPath,
                       std::string& error, int bandRows = 0, const std::string& shownPng = {});

// Every figure of the first document, on either layer, that does not lie
// inside its page (the printed sheet), one line each. False with a reason
// when the package cannot be read.
bool FiguresOutsidePages(const std::string& winPath, std::vector<std::string>& outside, std::string& error);

}  // namespace wqdtool
