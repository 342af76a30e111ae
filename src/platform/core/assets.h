#pragma once
// Named assets ("@name" in scene data): materials, controllers, clips, meshes. Each kind has its
// own library, filled by the module that owns the kind from the assets folder.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace mewo::platform {

template <class T>
struct Asset {
    std::string name;
    std::shared_ptr<const T> ptr;
    explicit operator bool() const { return ptr != nullptr; }
    const T* operator->() const { return ptr.get(); }
    const T& operator*() const { return *ptr; }
    bool operator==(const Asset& o) const { return ptr == o.ptr; }
};

class Assets {
  public:
    template <class T>
    static void add(const std::string& name, std::shared_ptr<const T> asset) {
        library<T>()[name] = std::move(asset);
    }
    template <class T>
    static Asset<T> find(const std::string& name) {
        auto& lib = library<T>();
        auto it = lib.find(name);
        if (it == lib.end()) return {};
        return {name, it->second};
    }
    template <class T>
    static std::vector<std::string> names() {
        std::vector<std::string> out;
        for (auto& [n, _] : library<T>()) out.push_back(n);
        return out;
    }
    // A module that owns an asset kind registers how to read it from the assets folder.
    static void registerLoader(const std::string& name,
                               std::function<void(const std::filesystem::path&)> load);
    // Runs every registered loader (throws std::runtime_error with the file and reason on a bad file).
    static void loadAll(const std::filesystem::path& assetsDir);
    static const std::filesystem::path& directory();

  private:
    template <class T>
    static std::unordered_map<std::string, std::shared_ptr<const T>>& library() {
        static std::unordered_map<std::string, std::shared_ptr<const T>> lib;
        return lib;
    }
};

}  // namespace mewo::platform
