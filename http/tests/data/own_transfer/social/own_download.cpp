// A download that sets up libcurl on its own: no bound on its trailers.
#include <curl/curl.h>

#include <string>

bool Download(const std::string& url) {
    CURL* curl = curl_easy_init();
    if (curl == nullptr)
        return false;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    const bool ok = curl_easy_perform(curl) == CURLE_OK;
    curl_easy_cleanup(curl);
    return ok;
}
