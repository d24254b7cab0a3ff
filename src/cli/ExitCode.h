// The exit status of every command of quintordvd-cli.
#pragma once

enum TExitCode : int {
    ecDone = 0,      // everything asked for was done
    ecFailed = 1,    // something failed; the reason was printed
    ecUsage = 2,     // the command line was wrong; the usage was printed
    ecStopped = 130, // stopped by SIGINT, SIGTERM or SIGHUP
};
