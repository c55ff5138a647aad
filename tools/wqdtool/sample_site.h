#pragma once
// The sample site: a construction site's document library written through
// the library's own writers, laid out as a root of its own (drive C of the
// folder given), so that QRX_ROOT=<folder> opens it:
//
//   C:\JOV\RENDAK.INI            the system folder, the library root and the site
//   C:\QRXSYS\sample1.SSD        sheet library of three forms
//   C:\QRXSYS\SHIZAISET.SSV      document set of the common record
//   C:\QRXLIB\GENBA01\           GENBA.KYX, the note record files, the common record file
//   C:\IN\sample_tagged.txt      a tagged document whose form is in the library
//
// The library and form are those the first sample package names.
#include <string>

namespace wqdtool {

// Writes the site under the folder (a Linux path), which becomes the root
// while writing. False with a reason on failure.
bool WriteSampleSite(const std::string& folder, std::string& error);

// Names inside the site (Windows paths under its root).
inline constexpr const char* kSampleTaggedDocument = "C:\\IN\\sample_tagged.txt";
inline constexpr const char* kSampleSystemFolder = "C:\\QRXSYS\\";
inline constexpr const char* kSampleSiteFolder = "C:\\QRXLIB\\GENBA01\\";

}  // namespace wqdtool
