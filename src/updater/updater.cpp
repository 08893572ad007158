/*
 * Carries an update through three calls that share a map of pending updates. check() stores a
 * release under a random id, download() fetches its package into the updates folder and verifies
 * the signature, and install() verifies it again and renames a copy over the executable. The map
 * entry forces this order: an id that is not in the map is refused, and install() also needs the
 * package path that a successful download records. The mutex guards the map but is not held during
 * network and disk work, so a flag in the entry keeps out a second download of the same id.
 */
#include "updater/updater.h"

#include "core/log.h"
#include "core/random_hex.h"
#include "platform/private_files.h"
#include "services/relaunch.h"
#include "updater/minisign.h"
#include "updater/release_feed.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace kemra::updater {

namespace {

auto logger()
{
    return log::logger("kemra::updater");
}

// Reads errno, so it must be called right after the failing call. In a return statement the error
// is built before the locals are destroyed, so closing a descriptor on the way out cannot change
// it.
Error system_error(const char* what)
{
    return Error::format("{}: {}", what, std::strerror(errno));
}

// A read-only view of a whole file, unmapped when dropped.
class MappedFile {
public:
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link. The
    // descriptor closes on return; the mapping stays valid without it.
    static Result<MappedFile> open(const std::filesystem::path& path)
    {
        UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (!fd)
            return system_error("open");
        struct stat info {};
        if (::fstat(fd.get(), &info) != 0)
            return system_error("stat");
        MappedFile mapped;
        mapped.m_size = static_cast<std::size_t>(info.st_size);
        // mmap refuses a length of zero, so an empty file becomes a view without data, and bytes()
        // is then empty.
        if (mapped.m_size == 0)
            return mapped;
        void* data = ::mmap(nullptr, mapped.m_size, PROT_READ, MAP_PRIVATE, fd.get(), 0);
        if (data == MAP_FAILED)
            return system_error("mmap");
        ::madvise(data, mapped.m_size, MADV_SEQUENTIAL);
        // Set only after the MAP_FAILED check, as the destructor unmaps whatever is not null here.
        mapped.m_data = data;
        return mapped;
    }

    // Leaves the source without data, so that only one object unmaps the range.
    MappedFile(MappedFile&& other) noexcept
        : m_data(std::exchange(other.m_data, nullptr))
        , m_size(std::exchange(other.m_size, 0))
    {
    }
    MappedFile& operator=(MappedFile&&) = delete;
    MappedFile(const MappedFile&) = delete;
    ~MappedFile()
    {
        if (m_data)
            ::munmap(m_data, m_size);
    }

    std::string_view bytes() const { return { static_cast<const char*>(m_data), m_data ? m_size : 0 }; }

private:
    MappedFile() = default;
    void* m_data { nullptr };
    std::size_t m_size { 0 };
};

// A write may take fewer bytes than it was given: if 60 of 100 are taken, the next round offers
// the other 40. An interrupted write is tried again with the same bytes; after another error, part
// of the data may already be in the file.
Result<void> write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        auto written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return system_error("write");
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

Result<void> verify_file(const std::filesystem::path& path, const PublicKey& key, const Signature& signature)
{
    auto mapped = KEMRA_TRY(MappedFile::open(path));
    return verify(key, signature, mapped.bytes());
}

// The whole text must be a decimal number that fits 64 bits. "12a" or a larger number gives none,
// and the "Started" message then goes out without a length.
std::optional<std::uint64_t> content_length(const net::HttpResponse& head)
{
    auto text = head.header("Content-Length");
    if (!text)
        return std::nullopt;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc {} || end != text->data() + text->size())
        return std::nullopt;
    return value;
}

// Removes a file when dropped, unless kept.
class FileRemoval {
public:
    explicit FileRemoval(std::filesystem::path path)
        : m_path(std::move(path))
    {
    }
    ~FileRemoval()
    {
        if (!m_path.empty())
            ::unlink(m_path.c_str());
    }
    FileRemoval(const FileRemoval&) = delete;
    FileRemoval& operator=(const FileRemoval&) = delete;
    // An empty path tells the destructor that there is nothing to remove.
    void keep() { m_path.clear(); }

private:
    std::filesystem::path m_path;
};

}

Result<UniqueFd> create_exclusive(const std::filesystem::path& path, mode_t mode)
{
    // With O_EXCL an existing name, even a dangling link, makes the open fail, so the caller never
    // writes into a file that was there before. With mode 0755 and a umask of 077 this open alone
    // would give 0700.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
    if (!fd)
        return system_error("create");
    // The umask may have taken bits of the mode away.
    if (::fchmod(fd.get(), mode) != 0)
        return system_error("chmod");
    return fd;
}

Updater::Updater(UpdaterConfig config)
    : m_config(std::move(config))
{
}

// The flag is one of the members guarded by m_mutex, tested and set in one step so that two
// threads cannot both log. The mutex is not recursive: a caller must not hold it.
void Updater::log_once(bool& logged, const char* text)
{
    {
        std::lock_guard lock(m_mutex);
        if (std::exchange(logged, true))
            return;
    }
    logger()->warn("[Updater] {}", text);
}

// Asks the callback on each call and keeps no copy, so check(), download() and install() each work
// with the key it names at that moment. An unset callback and an empty text both count as no key.
Result<std::string> Updater::key_text()
{
    auto key = m_config.public_key ? m_config.public_key() : std::nullopt;
    if (!key || key->empty()) {
        log_once(m_logged_no_key, updater_texts::NO_KEY);
        return Error { updater_texts::NO_KEY };
    }
    return *key;
}

Result<Json> Updater::check()
{
    if (m_config.feed_base.empty()) {
        log_once(m_logged_no_feed, updater_texts::NO_FEED);
        return Error { updater_texts::NO_FEED };
    }
    auto key = KEMRA_TRY(key_text());
    // The parsed key is dropped; this only makes a malformed key fail before a request is sent.
    KEMRA_TRY(PublicKey::parse(key));

    net::HttpRequest request;
    request.url = feed_document_url(m_config.feed_base);
    request.connect_timeout = CONNECT_TIMEOUT;
    request.total_timeout = CHECK_TIMEOUT;
    request.max_body_bytes = MAX_FEED_BYTES;
    auto response = net::fetch(request, m_config.http);
    if (!response)
        return Error::format(updater_texts::CHECK, response.error().message);
    if (!response.value().ok())
        return Error::format(updater_texts::CHECK_STATUS, response.value().status);
    auto release = KEMRA_TRY(newer_release(response.value().body, m_config.current_version));
    // Nothing newer is a success with a null answer, and no pending entry is made.
    if (!release) {
        logger()->info("[Updater] {} is the latest version", m_config.current_version);
        return Json(nullptr);
    }
    auto rid = KEMRA_TRY(random_hex(16));
    Json answer { { "rid", rid }, { "currentVersion", m_config.current_version }, { "version", release->version },
        { "date", release->date }, { "body", release->notes } };
    logger()->info("[Updater] version {} is available", release->version);
    // Only install() erases entries, so two checks that find the same release leave two ids, each
    // with its own download.
    std::lock_guard lock(m_mutex);
    m_pending[rid] = Pending { release->version, release->url, release->signature };
    return answer;
}

Result<void> Updater::download(const std::string& rid, const DownloadEvent& on_event, std::stop_token stop)
{
    Pending pending;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_pending.find(rid);
        if (it == m_pending.end())
            return Error::format(updater_texts::UNKNOWN_RID, rid);
        if (it->second.downloading)
            return Error::format(updater_texts::RUNNING, rid);
        // Starting again withdraws the package of an earlier download of this id, so install()
        // refuses it until the new one is verified.
        it->second.downloading = true;
        it->second.package.reset();
        // Works on a copy, since the lock is released before the transfer.
        pending = it->second;
    }
    // Runs on every return below, so no failure can leave the entry marked as downloading. The
    // package stays empty unless the last steps set it. It looks the id up again because the lock
    // was released in between.
    struct Finish {
        Updater& updater;
        const std::string& rid;
        std::optional<std::filesystem::path> package;
        ~Finish()
        {
            std::lock_guard lock(updater.m_mutex);
            if (auto it = updater.m_pending.find(rid); it != updater.m_pending.end()) {
                it->second.downloading = false;
                it->second.package = package;
            }
        }
    } finish { *this, rid, std::nullopt };

    auto fail = [](Error error) -> Result<void> {
        logger()->warn("[Updater] {}", error.message);
        return error;
    };
    // The key and the signature are parsed before any file or request is made, so a bad one costs
    // no transfer.
    auto key = key_text();
    if (!key)
        return fail(key.release_error());
    auto parsed_key = PublicKey::parse(key.value());
    if (!parsed_key)
        return fail(parsed_key.release_error());
    auto signature = Signature::parse(pending.signature);
    if (!signature)
        return fail(signature.release_error());

    if (auto made = platform::create_private_folder(m_config.updates_folder); !made)
        return fail(Error::format(updater_texts::DOWNLOAD, made.error().message));
    // The name depends only on the id, so a file of an earlier attempt may still be there; it is
    // unlinked first because create_exclusive() refuses an existing name.
    auto path = m_config.updates_folder / ("kemra-" + rid);
    ::unlink(path.c_str());
    auto file = create_exclusive(path, platform::PRIVATE_FILE_MODE);
    if (!file)
        return fail(Error::format(updater_texts::DOWNLOAD, file.error().message));
    // Declared after finish, so it is destroyed first: a failed download's file is gone before the
    // entry allows another try, which would use the same path.
    FileRemoval removal(path);

    std::size_t unreported = 0;
    // Returning false from on_body only stops the transfer; the reason is kept here for the
    // message.
    std::optional<Error> write_error;
    net::HttpRequest request;
    request.url = pending.url;
    request.connect_timeout = CONNECT_TIMEOUT;
    request.low_speed = net::LowSpeedLimit {};
    request.max_body_bytes = MAX_PACKAGE_BYTES;
    request.decode_content = false;
    request.stop = stop;
    request.on_head = [&](const net::HttpResponse& head) {
        if (!head.ok())
            return;
        Json data = Json::object();
        if (auto length = content_length(head))
            data["contentLength"] = *length;
        on_event(Json { { "event", "Started" }, { "data", data } });
    };
    long refused_status = 0;
    // Stops at a head that is not ok, so that an error page's body is not written as the package.
    request.keep_reading = [&refused_status](const net::HttpResponse& head) {
        if (!head.ok())
            refused_status = head.status;
        return head.ok();
    };
    request.on_body = [&](std::string_view chunk) {
        if (auto written = write_all(file.value().get(), chunk); !written) {
            write_error = written.release_error();
            return false;
        }
        unreported += chunk.size();
        // With chunks of 100000 bytes the third brings the count to 300000, past the step of
        // 262144: one message reports 300000 and the count starts again at 0.
        if (unreported >= PROGRESS_STEP_BYTES) {
            on_event(Json { { "event", "Progress" }, { "data", { { "chunkLength", unreported } } } });
            unreported = 0;
        }
        return true;
    };
    net::HttpClientOptions options = m_config.http;
    auto client = net::HttpClient::create(options);
    if (!client)
        return fail(Error::format(updater_texts::DOWNLOAD, client.error().message));
    auto response = client.value().perform(request);
    // Looked at before the response, so that a full disk is reported as such and not as a stopped
    // transfer.
    if (write_error)
        return fail(Error::format(updater_texts::DOWNLOAD, write_error->message));
    // A refused head ends the transfer as cancelled; its status says more.
    if (refused_status != 0)
        return fail(Error::format(updater_texts::DOWNLOAD_STATUS, refused_status));
    if (!response)
        return fail(Error::format(updater_texts::DOWNLOAD, response.error().message));
    if (!response.value().ok())
        return fail(Error::format(updater_texts::DOWNLOAD_STATUS, response.value().status));
    if (unreported > 0)
        on_event(Json { { "event", "Progress" }, { "data", { { "chunkLength", unreported } } } });
    // No fsync here: the package is checked again when it is installed, and
    // the installed copy is the one made durable.
    file.value().reset();
    // Marks the end of the transfer only. The signature is checked after it, and the caller learns
    // that result from the return value.
    on_event(Json { { "event", "Finished" }, { "data", nullptr } });

    // Reads the file back by its path, so the check covers what reached the disk, not what the
    // callbacks were given.
    if (auto verified = verify_file(path, parsed_key.value(), signature.value()); !verified)
        return fail(verified.release_error());
    // Up to here each return deletes the file. From here it stays, and Finish hands its path to
    // install().
    removal.keep();
    finish.package = path;
    logger()->info("[Updater] version {} downloaded and verified", pending.version);
    return {};
}

Result<Json> Updater::install(const std::string& rid)
{
    std::filesystem::path package;
    std::string signature_text;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_pending.find(rid);
        if (it == m_pending.end())
            return Error::format(updater_texts::UNKNOWN_RID, rid);
        if (it->second.downloading || !it->second.package)
            return Error::format(updater_texts::NOT_DOWNLOADED, rid);
        package = *it->second.package;
        signature_text = it->second.signature;
    }
    auto fail = [](const Error& error) -> Result<Json> {
        auto wrapped = Error::format(updater_texts::INSTALL, error.message);
        logger()->warn("[Updater] {}", wrapped.message);
        return wrapped;
    };
    // The bytes written are the ones checked here, not whatever the file holds later.
    auto mapped = MappedFile::open(package);
    if (!mapped)
        return fail(mapped.error());
    // The key is fetched anew: if it has changed since the download, the package must match the
    // new one.
    auto key = key_text();
    if (!key)
        return fail(key.error());
    auto parsed_key = PublicKey::parse(key.value());
    auto signature = Signature::parse(signature_text);
    if (!parsed_key || !signature)
        return fail(parsed_key ? signature.error() : parsed_key.error());
    if (auto verified = verify(parsed_key.value(), signature.value(), mapped.value().bytes()); !verified)
        return fail(verified.error());

    const auto& target = m_config.executable;
    // Replacing a file by rename needs write access to its folder, so both are tested. The stat
    // also supplies the mode for the new file.
    auto folder = target.parent_path();
    struct stat old {};
    bool writable = !target.empty() && ::stat(target.c_str(), &old) == 0 && ::access(target.c_str(), W_OK) == 0
        && ::access(folder.c_str(), W_OK) == 0;
    std::optional<UniqueFd> created;
    std::filesystem::path temp;
    if (writable) {
        auto suffix = random_hex(6);
        if (!suffix)
            return fail(suffix.error());
        // The new file lies in the target's own folder because rename cannot cross file systems.
        // The mask drops the file type and keeps the permissions: 0100755 becomes 0755.
        temp = folder / ("." + target.filename().string() + ".update-" + suffix.value());
        auto made = m_config.create(temp, old.st_mode & 07777);
        // Failing to create the file is no error; it leads to the same answer as a folder without
        // write access.
        if (made)
            created = made.release_value();
        else
            logger()->info("[Updater] cannot write beside {}: {}", target.string(), made.error().message);
    }
    if (!created) {
        // A folder the user may not write stays as it is: the verified package
        // waits in the updates folder for whoever may install it there.
        if (::chmod(package.c_str(), 0755) != 0)
            return fail(system_error("chmod"));
        // The entry stays in the map, so install() can be called again with the same id.
        logger()->info("[Updater] the verified update stays at {}", package.string());
        return Json { { "installed", false }, { "path", package.string() } };
    }
    FileRemoval removal(temp);
    if (auto written = write_all(created->get(), mapped.value().bytes()); !written)
        return fail(written.error());
    // Must come before the rename: otherwise a crash could leave the executable's name on a file
    // whose contents never reached the disk.
    if (::fsync(created->get()) != 0)
        return fail(system_error("fsync"));
    // Closed before the new file takes the name, since Linux refuses to execute a file that is
    // open for writing.
    created->reset();
    // rename(2) replaces the executable in one step: there is never a moment without one.
    if (::rename(temp.c_str(), target.c_str()) != 0)
        return fail(system_error("rename"));
    // The temporary name no longer exists after the rename, so there is nothing left to remove.
    removal.keep();
    // Syncing the folder makes the rename itself durable. A failure is ignored, as the new
    // executable is already in place.
    if (UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir)
        ::fsync(dir.get());
    ::unlink(package.c_str());
    // The running process's image is the replaced file; the restart starts the new one.
    services::set_relaunch_target(target);
    {
        std::lock_guard lock(m_mutex);
        // From here installed_path() names the target, and the id is unknown to later calls.
        m_installed = target;
        m_pending.erase(rid);
    }
    logger()->info("[Updater] installed into {}", target.string());
    return Json { { "installed", true } };
}

// Empty until an install has replaced the executable in this process; a package left in the
// updates folder does not set it.
std::optional<std::filesystem::path> Updater::installed_path() const
{
    std::lock_guard lock(m_mutex);
    return m_installed;
}

}
