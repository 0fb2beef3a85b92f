/*
 * Carries records between progress files and the typed templates of the header, which turn objects
 * into records and back. Save and LoadRecords each serve both forms and differ only in the engine
 * call they choose. The conversion is passed in as a function and runs inside their try blocks, so
 * a failed conversion is handled like a failed read or write: it is logged and answered with
 * false. A file that fails to load goes through keep_aside before the caller hears of it.
 */
#include "progress/FileManager.h"

#include <filesystem>
#include <system_error>

#include "engine/content/content.h"
#include "engine/core/core.h"

namespace {

// The first free name beside the file; empty when too many damaged copies are kept already.
std::filesystem::path aside_name(const std::filesystem::path& file) {
    constexpr int kMostKept = 99;
    std::error_code ec;
    for (int i = 1; i <= kMostKept; ++i) {
        std::filesystem::path candidate = file;
        // Appends to the full file name: "ui_kit.bin" gives "ui_kit.bin.corrupt", then
        // "ui_kit.bin.corrupt-2", up to "-99".
        candidate += i == 1 ? ".corrupt" : ".corrupt-" + std::to_string(i);
        // Looks at the entry itself without following links, so a link with a missing target still
        // counts as a taken name.
        if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, ec))) return candidate;
    }
    return {};
}

// A file that could not be read is kept for inspection instead of being replaced by the next
// save; the caller then takes the first-run path.
void keep_aside(const std::string& filePath) {
    const std::filesystem::path file(filePath);
    const std::filesystem::path kept = aside_name(file);
    if (kept.empty()) {
        engine::log_warning("Too many unreadable copies are kept beside " + filePath +
                            "; this one is not kept");
        // The unreadable file stays where it is, and the next save to this path replaces it.
        return;
    }
    std::error_code ec;
    // The error-code form does not throw for a failed rename, which matters because LoadRecords
    // calls this from its catch block.
    std::filesystem::rename(file, kept, ec);
    if (ec)
        engine::log_warning("Could not keep the unreadable file " + filePath + ": " + ec.message());
    else
        engine::log_warning("Kept the unreadable file as " + kept.string());
}

}  // namespace

bool FileManager::Save(Form form, const std::string& filePath, bool hasData,
                       const std::function<engine::RecordList()>& records) {
    if (filePath.empty()) {
        engine::log_warning(form == Form::binary ? "Null or Empty file path" : "Null or Empty path");
        return false;
    }
    if (!hasData) {
        engine::log_warning("Data is Null");
        return false;
    }
    try {
        engine::log_info((form == Form::binary ? "Saving Data to Binary File " : "Saving Data to XML File ") +
                         filePath);
        const std::filesystem::path folder = std::filesystem::path(filePath).parent_path();
        // A bare file name has an empty parent path, and then there is no folder to create.
        if (!folder.empty()) std::filesystem::create_directories(folder);
        // The records are complete before the file is written, so a failing conversion leaves the
        // old file as it was.
        const engine::RecordList list = records();
        if (form == Form::binary)
            engine::save_binary(filePath, list);
        else
            engine::save_xml(filePath, list);
        return true;
    } catch (const std::exception& e) {
        engine::log_error(std::string("Exception : ") + e.what());
        return false;
    }
}

bool FileManager::LoadRecords(Form form, const std::string& filePath,
                              const std::function<void(const engine::RecordList&)>& take) {
    if (filePath.empty()) {
        engine::log_warning("Null or Empty file path");
        return false;
    }
    std::error_code ec;
    // A missing file is the normal first run: it is logged as information and nothing is moved
    // aside.
    if (!std::filesystem::exists(filePath, ec)) {
        engine::log_info(filePath + " is not exists");
        return false;
    }
    try {
        engine::log_info(
            (form == Form::binary ? "Loading Data from Binary File " : "Loading Data from XML File ") +
            filePath);
        // `take` belongs inside the try: a file that parses but holds unusable records is also set
        // aside.
        take(form == Form::binary ? engine::load_binary(filePath) : engine::load_xml(filePath));
        return true;
    } catch (const std::exception& e) {
        engine::log_error(std::string("Exception : ") + e.what());
        keep_aside(filePath);
        return false;
    }
}

void FileManager::CleanFolderFiles(const std::string&) {}

std::string FileManager::GetCurrentPlatformFileFolder() {
    return engine::data_folder().string();
}
std::string FileManager::GetAndroidFileFolder() {
    return GetCurrentPlatformFileFolder();
}
std::string FileManager::GetIPhoneFileFolder() {
    return GetCurrentPlatformFileFolder();
}
std::string FileManager::GetOthersFileFolder() {
    return engine::ContentLibrary::default_root().string();
}
