// Saves and loads one whole object to a progress file, in the binary or the XML form, logging
// what it does. A damaged or unreadable file is logged, reads as nothing, and is moved aside
// ("<file>.corrupt") so the next save cannot destroy it. Saves replace the file atomically.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/serialize/serialize.h"
#include "progress/MissionData.h"

class FileManager {
public:
    /// Empty path or null data are logged and write nothing. True when the file was written.
    template <class T>
    static bool SaveDataToBinaryFile(const std::shared_ptr<T>& data, const std::string& filePath) {
        return Save(Form::binary, filePath, data != nullptr,
                    [&] { return ProgressRecords<T>::to_records(*data); });
    }
    /// The object in the file, or null (empty path, no such file, damaged file: all logged).
    template <class T>
    static std::shared_ptr<T> LoadDataFromBinaryFile(const std::string& filePath) {
        return Load<T>(Form::binary, filePath);
    }
    template <class T>
    static bool SaveDataToXMLFile(const std::shared_ptr<T>& data, const std::string& filePath) {
        return Save(Form::xml, filePath, data != nullptr,
                    [&] { return ProgressRecords<T>::to_records(*data); });
    }
    template <class T>
    static std::shared_ptr<T> LoadDataFromXMLFile(const std::string& filePath) {
        return Load<T>(Form::xml, filePath);
    }

    /// Kept for callers; deletes nothing.
    static void CleanFolderFiles(const std::string& path);

    /// The per-application persistent data folder (engine::data_folder()), on every platform.
    static std::string GetCurrentPlatformFileFolder();
    static std::string GetAndroidFileFolder();
    static std::string GetIPhoneFileFolder();
    /// The application's own data: the content folder it runs from.
    static std::string GetOthersFileFolder();

private:
    enum class Form { binary, xml };

    static bool Save(Form form, const std::string& filePath, bool hasData,
                     const std::function<engine::RecordList()>& records);
    /// Reads the file and hands its records to `take` (which may throw SerializeError); false
    /// when there is nothing (logged).
    static bool LoadRecords(Form form, const std::string& filePath,
                            const std::function<void(const engine::RecordList&)>& take);

    template <class T>
    static std::shared_ptr<T> Load(Form form, const std::string& filePath) {
        std::shared_ptr<T> out;
        if (!LoadRecords(form, filePath, [&](const engine::RecordList& records) {
                out = std::make_shared<T>(ProgressRecords<T>::from_records(records));
            }))
            return nullptr;
        return out;
    }
};
