// The programs' version resources, porvik-cli.exe --version and the About box against the CMake
// project's version, which CMake hands over as it is.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/about_dialog_template.h"
#include "program_window.h"

namespace {

constexpr char kProjectVersion[] = PORVIK_PROJECT_VERSION;

// The project's version as the four numbers of a version resource, missing ones 0.
std::vector<WORD> VersionNumbers(const std::string& version) {
    // "1.2" gives 1 with start moving to 2, then 2 with start moving to 4, past the size of 3, and
    // is padded to 1, 2, 0, 0. Numbers after the fourth are ignored, and an empty part, as in
    // "1.", makes stoi throw.
    std::vector<WORD> numbers;
    std::size_t start = 0;
    while (start <= version.size() && numbers.size() < 4) {
        const std::size_t end = std::min(version.find('.', start), version.size());
        numbers.push_back(static_cast<WORD>(std::stoi(version.substr(start, end - start))));
        start = end + 1;
    }
    numbers.resize(4, 0);
    return numbers;
}

// Widens each char as it is, without decoding, so it suits ASCII text such as a version number.
std::wstring Wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

TEST(VersionAgreement, EveryProgramsVersionResourceCarriesTheProjectsVersion) {
    const std::vector<WORD> numbers = VersionNumbers(kProjectVersion);
    for (const char* program : {PORVIK_EXE, PORVIK_DEMO_EXE, PORVIK_CLI_EXE}) {
        SCOPED_TRACE(program);
        const std::wstring path = e2e::HostPath(program);
        const DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
        ASSERT_NE(size, 0u) << "no version resource, error " << GetLastError();
        // VerQueryValueW returns pointers into this block, so it has to outlive `fixed` and
        // `value`.
        std::vector<std::byte> block(size);
        ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));

        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
        // MAKELONG takes the low word first: version 1.2 gives 0x00010002 here, and the third and
        // fourth numbers fill the other half the same way.
        EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(numbers[1], numbers[0]));
        EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(numbers[3], numbers[2]));
        EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
        EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
        for (const wchar_t* name : {L"FileVersion", L"ProductVersion"}) {
            wchar_t* value = nullptr;
            // The key names the language and code page of the string table in hexadecimal; strings
            // stored under another key would not be found.
            const std::wstring query = std::wstring(L"\\StringFileInfo\\041104B0\\") + name;
            ASSERT_TRUE(VerQueryValueW(block.data(), query.c_str(),
                                       reinterpret_cast<void**>(&value), &length))
                << "no " << name;
            EXPECT_EQ(std::wstring(value), Wide(kProjectVersion)) << name;
        }
    }
}

TEST(VersionAgreement, PorvikCliPrintsTheProjectsVersion) {
    const auto started = e2e::StartWithOutputPipe(PORVIK_CLI_EXE, L"--version");
    ASSERT_TRUE(started) << "error " << GetLastError();
    const PROCESS_INFORMATION& process = started->process;
    const HANDLE readEnd = started->output;

    // The pipe ends when the program has ended and closed its end.
    std::string output;
    char chunk[256];
    DWORD read = 0;
    // Reading comes before waiting for the process: a program blocked on a full pipe would not
    // end. ReadFile fails once the pipe is broken, which ends the loop.
    while (ReadFile(readEnd, chunk, sizeof chunk, &read, nullptr) && read > 0) {
        output.append(chunk, read);
    }
    // A closed output does not yet mean an ended process, and the exit code is final only after
    // the end.
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseHandle(readEnd);

    EXPECT_EQ(exitCode, 0u);
    // Strips the line end in either form, so the comparison does not depend on how the program's
    // output translates newlines.
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) {
        output.pop_back();
    }
    EXPECT_EQ(output, std::string("porvik-cli ") + kProjectVersion);
}

// Reads the dialog's specification and opens no window. Only the first two numbers appear, so
// 1.2.3 is expected as "Porvik, Version 1.2".
TEST(VersionAgreement, AboutBoxNamesTheProjectsMajorAndMinorVersion) {
    const std::vector<WORD> numbers = VersionNumbers(kProjectVersion);
    const std::string expected =
        "Porvik, Version " + std::to_string(numbers[0]) + "." + std::to_string(numbers[1]);
    // The version line is the About box's one static with text.
    const auto& controls = AboutDialogSpec().controls;
    const auto line = std::find_if(controls.begin(), controls.end(), [](const auto& control) {
        return control.controlClass == afx::ControlClass::Static && !control.text.empty();
    });
    // Has to be fatal, since the end iterator must not be dereferenced below.
    ASSERT_NE(line, controls.end());
    EXPECT_EQ(std::u16string(line->text), std::u16string(expected.begin(), expected.end()));
}

}  // namespace
