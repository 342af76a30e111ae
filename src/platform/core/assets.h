#pragma once
// Named assets ("@name" in scene data): materials, controllers, clips, meshes. Each kind has its
// own library, filled by the module that owns the kind from the assets folder: all at once
// (loadAll), or each kind when it is first looked up (loadLazily), so a start-up reads only what
// its first scene needs.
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
        if (pending<T>()) readPending(&pending<T>());
        auto& lib = library<T>();
        auto it = lib.find(name);
        if (it == lib.end()) return {};
        return {name, it->second};
    }
    template <class T>
    static std::vector<std::string> names() {
        if (pending<T>()) readPending(&pending<T>());
        std::vector<std::string> out;
        for (auto& [n, _] : library<T>()) out.push_back(n);
        return out;
    }
    // A module that owns the asset kind T registers how to read it from the assets folder.
    template <class T>
    static void registerLoader(const std::string& name,
                               std::function<void(const std::filesystem::path&)> load) {
        registerLoader(name, std::move(load), &pending<T>());
    }
    // Runs every registered loader (throws std::runtime_error with the file and reason on a bad file).
    static void loadAll(const std::filesystem::path& assetsDir);
    // Runs each loader at the first find or names of its kind, or at loadPending(); a bad file
    // throws there, with the same error loadAll gives.
    static void loadLazily(const std::filesystem::path& assetsDir);
    static void loadPending();
    static const std::filesystem::path& directory();

  private:
    static void registerLoader(const std::string& name,
                               std::function<void(const std::filesystem::path&)> load, bool* pending);
    static void readPending(bool* pending);
    template <class T>
    static bool& pending() {
        static bool waiting = false;
        return waiting;
    }
    template <class T>
    static std::unordered_map<std::string, std::shared_ptr<const T>>& library() {
        static std::unordered_map<std::string, std::shared_ptr<const T>> lib;
        return lib;
    }
};

}  // namespace mewo::platform
