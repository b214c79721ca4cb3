// The libcurl calls the program makes, answered by the library loaded at the
// first of them. Linked at start, libcurl and what it needs (TLS, LDAP,
// Kerberos, SSH: some twenty libraries) cost every launch over ten
// milliseconds of loading before the window can even be made, while the
// first request goes out only after the window has painted.
//
// Each function here has the name and type of the library's own, so that
// the callers are written against <curl/curl.h> as usual; the program links
// no libcurl, and so exports none of these names for the library to find.

#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>

namespace {

struct Library {
    CURLcode (*global_init)(long) = nullptr;
    CURL* (*easy_init)() = nullptr;
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...) = nullptr;
    CURLcode (*easy_perform)(CURL*) = nullptr;
    void (*easy_cleanup)(CURL*) = nullptr;
    const char* (*easy_strerror)(CURLcode) = nullptr;
    curl_slist* (*slist_append)(curl_slist*, const char*) = nullptr;
    void (*slist_free_all)(curl_slist*) = nullptr;
    time_t (*getdate)(const char*, const time_t*) = nullptr;
    CURLM* (*multi_init)() = nullptr;
    CURLMcode (*multi_add_handle)(CURLM*, CURL*) = nullptr;
    CURLMcode (*multi_remove_handle)(CURLM*, CURL*) = nullptr;
    CURLMcode (*multi_perform)(CURLM*, int*) = nullptr;
    CURLMcode (*multi_poll)(CURLM*, curl_waitfd[], unsigned int, int, int*) = nullptr;
    CURLMcode (*multi_wakeup)(CURLM*) = nullptr;
    CURLMsg* (*multi_info_read)(CURLM*, int*) = nullptr;
    CURLMcode (*multi_cleanup)(CURLM*) = nullptr;
    bool complete = false;
};

template <class F>
bool bind(void* handle, F& slot, const char* name) {
    slot = reinterpret_cast<F>(dlsym(handle, name));
    return slot != nullptr;
}

// The library, loaded once by whichever thread asks first; incomplete
// (every call failing) when it cannot be loaded.
const Library& library() {
    static const Library loaded = [] {
        Library l;
        void* handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            std::fprintf(stderr, "Nimbrel: cannot load libcurl: %s\n", dlerror());
            return l;
        }
        l.complete = bind(handle, l.global_init, "curl_global_init") && bind(handle, l.easy_init, "curl_easy_init") &&
                     bind(handle, l.easy_setopt, "curl_easy_setopt") &&
                     bind(handle, l.easy_getinfo, "curl_easy_getinfo") &&
                     bind(handle, l.easy_perform, "curl_easy_perform") &&
                     bind(handle, l.easy_cleanup, "curl_easy_cleanup") &&
                     bind(handle, l.easy_strerror, "curl_easy_strerror") &&
                     bind(handle, l.slist_append, "curl_slist_append") &&
                     bind(handle, l.slist_free_all, "curl_slist_free_all") && bind(handle, l.getdate, "curl_getdate") &&
                     bind(handle, l.multi_init, "curl_multi_init") &&
                     bind(handle, l.multi_add_handle, "curl_multi_add_handle") &&
                     bind(handle, l.multi_remove_handle, "curl_multi_remove_handle") &&
                     bind(handle, l.multi_perform, "curl_multi_perform") &&
                     bind(handle, l.multi_poll, "curl_multi_poll") &&
                     bind(handle, l.multi_wakeup, "curl_multi_wakeup") &&
                     bind(handle, l.multi_info_read, "curl_multi_info_read") &&
                     bind(handle, l.multi_cleanup, "curl_multi_cleanup");
        if (!l.complete)
            std::fprintf(stderr, "Nimbrel: the libcurl found lacks a function it needs\n");
        return l;
    }();
    return loaded;
}

} // namespace

// Not exported: the library, once loaded, must find its own functions under
// these names, not these.
#define HIDDEN __attribute__((visibility("hidden")))

// The two variadic calls take their last named argument as an enumeration,
// as the library's header declares them and the library itself reads them;
// clang warns that such an argument may be promoted, which an enumeration
// whose type is int is not.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wvarargs"
#endif

extern "C" {

HIDDEN CURLcode curl_global_init(long flags) {
    const Library& l = library();
    return l.complete ? l.global_init(flags) : CURLE_FAILED_INIT;
}

HIDDEN CURL* curl_easy_init() {
    const Library& l = library();
    return l.complete ? l.easy_init() : nullptr;
}

// An option's one argument has the kind its number's range says: a long, a
// pointer (data or function), or a curl_off_t.
HIDDEN CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
    const Library& l = library();
    if (!l.complete)
        return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT)
        result = l.easy_setopt(curl, option, va_arg(args, long));
    else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB)
        result = l.easy_setopt(curl, option, va_arg(args, curl_off_t));
    else
        result = l.easy_setopt(curl, option, va_arg(args, void*));
    va_end(args);
    return result;
}

// Every piece of information is written through the one pointer given.
HIDDEN CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
    const Library& l = library();
    if (!l.complete)
        return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, info);
    CURLcode result = l.easy_getinfo(curl, info, va_arg(args, void*));
    va_end(args);
    return result;
}

HIDDEN CURLcode curl_easy_perform(CURL* curl) {
    const Library& l = library();
    return l.complete ? l.easy_perform(curl) : CURLE_FAILED_INIT;
}

HIDDEN void curl_easy_cleanup(CURL* curl) {
    const Library& l = library();
    if (l.complete)
        l.easy_cleanup(curl);
}

HIDDEN const char* curl_easy_strerror(CURLcode code) {
    const Library& l = library();
    return l.complete ? l.easy_strerror(code) : "libcurl could not be loaded";
}

HIDDEN curl_slist* curl_slist_append(curl_slist* list, const char* text) {
    const Library& l = library();
    return l.complete ? l.slist_append(list, text) : nullptr;
}

HIDDEN void curl_slist_free_all(curl_slist* list) {
    const Library& l = library();
    if (l.complete)
        l.slist_free_all(list);
}

HIDDEN time_t curl_getdate(const char* text, const time_t* unused) {
    const Library& l = library();
    return l.complete ? l.getdate(text, unused) : -1;
}

HIDDEN CURLM* curl_multi_init() {
    const Library& l = library();
    return l.complete ? l.multi_init() : nullptr;
}

HIDDEN CURLMcode curl_multi_add_handle(CURLM* multi, CURL* curl) {
    const Library& l = library();
    return l.complete ? l.multi_add_handle(multi, curl) : CURLM_INTERNAL_ERROR;
}

HIDDEN CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* curl) {
    const Library& l = library();
    return l.complete ? l.multi_remove_handle(multi, curl) : CURLM_INTERNAL_ERROR;
}

HIDDEN CURLMcode curl_multi_perform(CURLM* multi, int* running) {
    const Library& l = library();
    return l.complete ? l.multi_perform(multi, running) : CURLM_INTERNAL_ERROR;
}

HIDDEN CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd extra[], unsigned int extra_count, int timeout_ms, int* ready) {
    const Library& l = library();
    return l.complete ? l.multi_poll(multi, extra, extra_count, timeout_ms, ready) : CURLM_INTERNAL_ERROR;
}

HIDDEN CURLMcode curl_multi_wakeup(CURLM* multi) {
    const Library& l = library();
    return l.complete ? l.multi_wakeup(multi) : CURLM_INTERNAL_ERROR;
}

HIDDEN CURLMsg* curl_multi_info_read(CURLM* multi, int* left) {
    const Library& l = library();
    return l.complete ? l.multi_info_read(multi, left) : nullptr;
}

HIDDEN CURLMcode curl_multi_cleanup(CURLM* multi) {
    const Library& l = library();
    return l.complete ? l.multi_cleanup(multi) : CURLM_INTERNAL_ERROR;
}

} // extern "C"
