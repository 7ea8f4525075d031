// PdfFinish.cpp - the finish under the file's lock, its structure made by the PDF module, which
// is opened by the first finish from the installed library folder or else the build folder.
#include "export/PdfFinish.hpp"

#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "export/ExportFiles.hpp"
#include "export/PdfStructure.hpp"
#include "export/PrintOptions.hpp"
#include "platform/CHandle.hpp"
#include "platform/DynamicLibrary.hpp"
#include "shell/Localization.hpp"
#include "storage/FileCoordination.hpp"

#ifndef TOVRA_PDF_MODULE_NAME
#error "TOVRA_PDF_MODULE_NAME must name the PDF module's file"
#endif
#ifndef TOVRA_BUILD_PDF_MODULE
#error "TOVRA_BUILD_PDF_MODULE must name the PDF module built into the build folder"
#endif
#ifndef TOVRA_BUILD_DIR
#error "TOVRA_BUILD_DIR must name the build folder"
#endif
#ifndef TOVRA_LIBDIR_FROM_BINDIR
#error "TOVRA_LIBDIR_FROM_BINDIR must name the install's library folder relative to its bin folder"
#endif

namespace fs = std::filesystem;

namespace tovra::PdfFinish {

namespace {

constexpr int kFinishFailed = 3;

AppError failure(const std::string& reason, const fs::path& file) {
    return {ExportFiles::kDomain, kFinishFailed, Localization::title("The PDF was saved without its bookmarks and title."),
            reason, file};
}

std::string uuid() {
    CHandle<char, g_free> text(g_uuid_string_random());
    return text.get();
}

// The installed module beside the program, or the build folder's for a program run from that
// build folder; an installed program never loads code from where it was once built.
std::string modulePath() {
    std::error_code error;
    const fs::path exe = fs::read_symlink("/proc/self/exe", error);
    if (error) return {};
    const auto installed = (exe.parent_path() / TOVRA_LIBDIR_FROM_BINDIR / TOVRA_PDF_MODULE_NAME).lexically_normal();
    if (fs::is_regular_file(installed, error)) return installed;
    const fs::path build(TOVRA_BUILD_DIR);
    if (std::mismatch(build.begin(), build.end(), exe.begin(), exe.end()).first == build.end())
        return TOVRA_BUILD_PDF_MODULE;
    g_warning("The PDF module is not installed at %s", installed.c_str());
    return {};
}

using Structure = decltype(&tovra_pdf_structure);

// Null when the module can't be opened; the log says why.
Structure structure() {
    static std::once_flag once;
    static std::string path;
    static Structure found = nullptr;
    std::call_once(once, [] {
        path = modulePath();
        if (path.empty()) return;
        DynamicLibrary module(path.c_str());
        module.bind(found, "tovra_pdf_structure");
        if (!module.complete()) found = nullptr;
    });
    return found;
}

}  // namespace

std::optional<AppError> finish(const fs::path& file, const PdfFields::PdfFinishing& finishing) {
    const CoordinatedWrite lock(file);
    const auto temporary = file.parent_path() / ("." + file.filename().string() + "." + uuid() + ".pdf");
    const auto made = structure();
    const auto outcome = made ? made(file, temporary, finishing, PrintOptions::marginPoints(finishing.margins))
                              : PdfStructure::Outcome::unwritten;
    if (outcome == PdfStructure::Outcome::unreadable) return failure(Localization::title("it could not be read back"), file);
    if (outcome == PdfStructure::Outcome::unwritten) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return failure(Localization::title("the new PDF could not be written"), file);
    }
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        const int error = errno;
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return failure(g_strerror(error), file);
    }
    return std::nullopt;
}

}  // namespace tovra::PdfFinish
