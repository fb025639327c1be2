// porvik-cli: the command-line program on Linux's hidraw nodes.
#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_program.h"
#include "cli/inbox.h"
#include "cli/stdio_console.h"
#include "device/hid_port.h"
#include "device/system_hid_port.h"

namespace {

// The exit code of a program that a second Ctrl+C ends at once (128 + SIGINT).
constexpr int kExitSecondInterrupt = 130;

}  // namespace

int main(int argc, char** argv) {
    // Ctrl+C, a hang-up and a request to terminate end a command as its end does (a stream
    // sends "T" first): they wait for a thread of their own instead of interrupting any.
    sigset_t endings;
    sigemptyset(&endings);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&endings, signal);
    }
    pthread_sigmask(SIG_BLOCK, &endings, nullptr);
    // A closed pipe shows as a failed write instead of ending the program there.
    signal(SIGPIPE, SIG_IGN);

    // Never destroyed: the signal thread may use it until the process has gone.
    static cli::Inbox& inbox = *new cli::Inbox;
    std::thread([endings] {
        int received = 0;
        sigwait(&endings, &received);
        inbox.Interrupt();
        sigwait(&endings, &received);
        std::_Exit(kExitSecondInterrupt);
    }).detach();

    const auto port = device::MakeSystemHidPort();
    device::SetHidPort(port.get());
    cli::StdioConsole console;
    return cli::RunCli(std::vector<std::string>(argv + 1, argv + argc), console, inbox);
}
