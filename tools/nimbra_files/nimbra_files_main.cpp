// nimbra_files: writes and prints the device user id's entries of a sandbox,
// to start a run from any generation of them.
//
//   nimbra_files --sandbox DIR [--key HEX32] print
//   nimbra_files --sandbox DIR [--key HEX32] old ID [defaults|keychain|both]
//   nimbra_files --sandbox DIR [--key HEX32] new ID PASSWORD [private|shared|defaults|all]
//   nimbra_files --sandbox DIR id-file ID
//   nimbra_files [--config-key UUID] seal IN OUT
//   nimbra_files [--config-key UUID] open IN
//   nimbra_files [--gdid-key UUID] etag NAME TAG
//
// ID is 32 hex digits. --key is the user-id key ("online.userIdKey") the
// enciphered entries use; without it the bundle's setting or the built-in
// placeholder. The sandbox's bundle (DIR/VELD2.app) names the app's bundle
// identifier, under which the old keychain item is kept.
//
// seal writes the configuration cache's sealed blob of a file's bytes (the
// default configuration the game ships is made so); open prints the payload
// of one. --config-key is the cache key ("online.configCacheKey"); without it
// the built-in default.
//
// etag writes NAME_etag.data, the entity-tag file the asset cache keeps beside
// NAME.data (a cached asset can so be made stale or current for a test or a
// demo), and prints the text it enciphered. --gdid-key is the key text
// ("online.gdidKeyText"); without it the built-in default.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Nimbra/NimbraOket.h"
#include "Nimbra/NimbraServices.h"
#include "nimbra_files.h"
#include "platform/bundle.h"
#include "platform/settings.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: nimbra_files --sandbox DIR [--key HEX32] "
                 "print | old ID [defaults|keychain|both] | "
                 "new ID PASSWORD [private|shared|defaults|all] | id-file ID\n"
                 "       nimbra_files [--config-key UUID] seal IN OUT | open IN\n"
                 "       nimbra_files [--gdid-key UUID] etag NAME TAG\n");
    return 2;
}

std::vector<uint8_t> ReadBytes(const std::string& path, bool* ok) {
    std::ifstream in(path, std::ios::binary);
    *ok = static_cast<bool>(in);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

int SealOrOpen(const std::vector<std::string>& words) {
    bool ok = false;
    const std::vector<uint8_t> input = ReadBytes(words[1], &ok);
    if (!ok) {
        std::fprintf(stderr, "nimbra_files: cannot read %s\n", words[1].c_str());
        return 1;
    }
    if (words[0] == "seal") {
        std::vector<uint8_t> sealed;
        if (Nimbra_Ambrol::SealBlob(std::string(input.begin(), input.end()), &sealed) != 0) {
            std::fprintf(stderr, "nimbra_files: cannot seal %s\n", words[1].c_str());
            return 1;
        }
        std::ofstream out(words[2], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(sealed.data()),
                  static_cast<std::streamsize>(sealed.size()));
        out.close();
        if (!out) {
            std::fprintf(stderr, "nimbra_files: cannot write %s\n", words[2].c_str());
            return 1;
        }
        return 0;
    }
    std::string payload;
    const int32_t status = Nimbra_Ambrol::OpenSealedBlob(input, &payload);
    if (status != 0) {
        std::fprintf(stderr, "nimbra_files: %s is no sealed blob under this key (%d)\n",
                     words[1].c_str(), status);
        return 1;
    }
    std::fwrite(payload.data(), 1, payload.size(), stdout);
    return 0;
}

int WriteTagFile(const std::string& name, const std::string& tag) {
    std::string bytes;
    std::string check;
    if (AssetTagFile::Encode(tag, &bytes) != 0 || AssetTagFile::Decode(bytes, &check) != 0 ||
        check != tag) {
        std::fprintf(stderr, "nimbra_files: the key text is no key\n");
        return 1;
    }
    const std::string path = name + "_etag.data";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "nimbra_files: cannot write %s\n", path.c_str());
        return 1;
    }
    Json::Value text(Json::objectValue);
    text["etag"] = tag;
    text["version"] = "v1";
    std::printf("%s: %s", path.c_str(), text.toStyledString().c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string sandbox;
    std::string key;
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--sandbox" && i + 1 < argc) {
            sandbox = argv[++i];
        } else if (arg == "--key" && i + 1 < argc) {
            key = argv[++i];
        } else if (arg == "--gdid-key" && i + 1 < argc) {
            platform::SetSetting("online.gdidKeyText", argv[++i]);
        } else if (arg == "--config-key" && i + 1 < argc) {
            platform::SetSetting("online.configCacheKey", argv[++i]);
        } else {
            words.push_back(arg);
        }
    }
    if ((words.size() == 3 && words[0] == "seal") || (words.size() == 2 && words[0] == "open"))
        return SealOrOpen(words);
    if (words.size() == 3 && words[0] == "etag")
        return WriteTagFile(words[1], words[2]);
    if (sandbox.empty() || words.empty())
        return Usage();
    platform::SetSandboxRoot(sandbox);
    if (!key.empty())
        platform::SetSetting("online.userIdKey", key);
    const std::string& command = words[0];
    if (command == "print" && words.size() == 1) {
        std::fputs(nimbra_files::Describe().c_str(), stdout);
        return 0;
    }
    nimbra_files::UserId id{};
    if (words.size() < 2 || !nimbra_files::ParseId(words[1], id)) {
        std::fprintf(stderr, "nimbra_files: an id is 32 hex digits\n");
        return Usage();
    }
    bool ok = false;
    if (command == "old" && words.size() <= 3) {
        const std::string where = words.size() == 3 ? words[2] : "both";
        const int places = where == "defaults"   ? nimbra_files::kOldDefaults
                           : where == "keychain" ? nimbra_files::kOldKeychain
                           : where == "both"
                               ? nimbra_files::kOldDefaults | nimbra_files::kOldKeychain
                               : 0;
        if (places == 0)
            return Usage();
        ok = nimbra_files::WriteOldEntries(id, places);
    } else if (command == "new" && (words.size() == 3 || words.size() == 4)) {
        const std::string where = words.size() == 4 ? words[3] : "all";
        const int places = where == "private"    ? nimbra_files::kNewPrivate
                           : where == "shared"   ? nimbra_files::kNewShared
                           : where == "defaults" ? nimbra_files::kNewDefaults
                           : where == "all" ? nimbra_files::kNewPrivate | nimbra_files::kNewShared |
                                                  nimbra_files::kNewDefaults
                                            : 0;
        if (places == 0)
            return Usage();
        ok = nimbra_files::WriteNewEntries(id, words[2], places);
    } else if (command == "id-file" && words.size() == 2) {
        ok = nimbra_files::WriteAdoptedIdFile(id);
    } else {
        return Usage();
    }
    if (!ok) {
        std::fprintf(stderr, "nimbra_files: %s: a store refused the entries\n", command.c_str());
        return 1;
    }
    return 0;
}
