// The program's resources as a Windows program finds them in its own image.
#include <gtest/gtest.h>

#include <windows.h>

#include <set>
#include <span>
#include <string>
#include <vector>

#include "../../../res/resource.h"

namespace {

constexpr WORD kJapanese = MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT);

// A null module handle means the image of the running process, so the returned view stays valid
// for the life of the process and nothing has to be released. A resource that isn't found gives an
// empty span, which the callers notice through its size.
std::span<const std::byte> ResourceBytes(const wchar_t* type, const wchar_t* name, WORD language) {
    HRSRC found = FindResourceExW(nullptr, type, name, language);
    if (found == nullptr) {
        return {};
    }
    const auto* data = static_cast<const std::byte*>(LockResource(LoadResource(nullptr, found)));
    return {data, SizeofResource(nullptr, found)};
}

#pragma pack(push, 2)
// Two-byte packing gives this the 14 bytes an entry takes in the resource. With default alignment
// the DWORD would pad it to 16, and each entry after the first would be read from the wrong
// offset.
struct IconGroupEntry {
    BYTE width;
    BYTE height;
    BYTE colourCount;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytesInResource;
    WORD id;
};
struct IconGroupHeader {
    WORD reserved;
    WORD type;
    WORD count;
};
#pragma pack(pop)

TEST(ProgramResources, IconHasEverySizeAt32BitsAndEachImageLoads) {
    const auto group = ResourceBytes(RT_GROUP_ICON, MAKEINTRESOURCEW(IDR_MAINFRAME), kJapanese);
    ASSERT_GE(group.size(), sizeof(IconGroupHeader));
    const auto* header = reinterpret_cast<const IconGroupHeader*>(group.data());
    // Besides checking the count, this keeps the loop below inside the resource. With five images
    // the group must be exactly 6 + 5 * 14 = 76 bytes.
    ASSERT_EQ(group.size(), sizeof(IconGroupHeader) + header->count * sizeof(IconGroupEntry));
    const auto* entries = reinterpret_cast<const IconGroupEntry*>(header + 1);

    std::set<int> sizes;
    for (WORD index = 0; index < header->count; ++index) {
        const IconGroupEntry& entry = entries[index];
        // The width is a single byte, so 256 doesn't fit and is stored as 0.
        const int size = entry.width == 0 ? 256 : entry.width;
        SCOPED_TRACE("icon image " + std::to_string(size) + " px");
        sizes.insert(size);
        EXPECT_EQ(entry.width, entry.height);
        EXPECT_EQ(entry.bitCount, 32);
        // The group only describes its images. The pixels of each are in an RT_ICON resource of
        // their own, found by the entry's id.
        const auto image = ResourceBytes(RT_ICON, MAKEINTRESOURCEW(entry.id), kJapanese);
        ASSERT_EQ(image.size(), entry.bytesInResource);
        // TRUE asks for an icon, not a cursor. The wanted size is the entry's own, so the image is
        // loaded without scaling. The cast is there because the parameter isn't const.
        HICON icon = CreateIconFromResourceEx(
            reinterpret_cast<PBYTE>(const_cast<std::byte*>(image.data())),
            static_cast<DWORD>(image.size()), TRUE, 0x00030000, size, size, LR_DEFAULTCOLOR);
        EXPECT_NE(icon, nullptr);
        DestroyIcon(icon);
    }
    // Equality fails for an unexpected size as well as for a missing one.
    EXPECT_EQ(sizes, (std::set<int>{16, 24, 32, 48, 256}));
}

// Its numbers are checked against the project's version on every program of ours.
TEST(ProgramResources, VersionIsJapaneseNamedPorvikExe) {
    const auto version = ResourceBytes(RT_VERSION, MAKEINTRESOURCEW(VS_VERSION_INFO), kJapanese);
    ASSERT_FALSE(version.empty());
    // VerQueryValueW wants a writable copy of the block.
    std::vector<std::byte> block(version.begin(), version.end());

    UINT length = 0;
    for (const wchar_t* name : {L"InternalName", L"OriginalFilename"}) {
        wchar_t* value = nullptr;
        // The block's name is the language and code page in hex: 0411 is the value of kJapanese,
        // 04B0 is 1200, UTF-16.
        const std::wstring path = std::wstring(L"\\StringFileInfo\\041104B0\\") + name;
        // On success the value points into the block, so the block has to outlive it. ASSERT stops
        // the test before a null value could be compared.
        ASSERT_TRUE(
            VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &length));
        EXPECT_STREQ(value, L"Porvik.exe");
    }
}

// Windows reads the manifest before the program runs, and Wine takes every program for a
// per-monitor one whatever its manifest says: its text is what can be checked here.
TEST(ProgramResources, ManifestAsksForCommonControls6AsInvokerPerMonitorOnEverySystem) {
    const auto manifest = ResourceBytes(RT_MANIFEST, MAKEINTRESOURCEW(1), kJapanese);
    ASSERT_FALSE(manifest.empty());
    // The resource has no terminating zero to rely on, so the length is passed along.
    const std::string text(reinterpret_cast<const char*>(manifest.data()), manifest.size());
    // Each part is searched for literally: reordering attributes or changing the spacing in the
    // manifest fails this test even if the meaning stays the same.
    for (const char* part :
         {"name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"", "level=\"asInvoker\"",
          ">true</dpiAware>", ">PerMonitorV2, System</dpiAwareness>",
          "{e2011457-1546-43c5-a5fe-008deee3d3f0}",     // Vista
          "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",     // 7
          "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",     // 8
          "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",     // 8.1
          "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}) {  // 10 and 11
        EXPECT_NE(text.find(part), std::string::npos) << part;
    }
}

}  // namespace
