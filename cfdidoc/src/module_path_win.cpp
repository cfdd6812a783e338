// Compiled on every platform so a folder glob can take it; only Windows builds get a body.
#ifdef _WIN32

#include "module_path.h"

#include <windows.h>

#include <vector>

namespace cfdidoc {

namespace {

std::string toUtf8(const wchar_t* text, int length) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size : 0, '\0');
    if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    return out;
}

}  // namespace

std::string moduleDirectory() {
    HMODULE module = nullptr;
    // UNCHANGED_REFCOUNT: looking the module up must not pin it in memory.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&moduleDirectory), &module))
        return {};
    // Long paths: grow the buffer until the name fits.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        if (length < buffer.size()) {
            std::wstring path(buffer.data(), length);
            const auto slash = path.find_last_of(L"\\/");
            if (slash == std::wstring::npos) return ".";
            return toUtf8(path.data(), static_cast<int>(slash));
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace cfdidoc

#endif
