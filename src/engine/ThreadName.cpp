/*
 * Saves the thread's name if it can be read, sets the new name cut to 15 characters, and puts the
 * saved name back on destruction.
 */
#include "ThreadName.h"

#include <cstring>
#include <pthread.h>

TThreadName::TThreadName(const char* name) {
    restore_ = pthread_getname_np(pthread_self(), previous_, sizeof previous_) == 0;
    char shortName[16] = {};
    std::strncpy(shortName, name, sizeof shortName - 1);
    pthread_setname_np(pthread_self(), shortName);
}

TThreadName::~TThreadName() {
    if (restore_) pthread_setname_np(pthread_self(), previous_);
}
