#pragma once
// What a piece of code writes on stderr (file descriptor 2), for the tests
// that hold the codec libraries to silence: libjpeg's default error manager
// prints its warnings there and jbig2dec its fatal errors, unless told not to.
#include <cstdio>
#include <string>
#include <unistd.h>

template <class F> std::string stderrOf(F run) {
    std::fflush(stderr);
    FILE* capture = std::tmpfile();
    const int saved = dup(2);
    dup2(fileno(capture), 2);
    run();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::string text;
    std::rewind(capture);
    for (int c; (c = std::fgetc(capture)) != EOF;)
        text += char(c);
    std::fclose(capture);
    return text;
}
