#pragma once
// The local fake stamping provider (fakepac/fakepac.py) as a test sees it: started once per
// test program on 127.0.0.1 over TLS with a certificate made here with the openssl command,
// steered through its control file and read through its event log.
#include "tool_support.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fakepac {

namespace fs = std::filesystem;

// The account the fake accepts. Not anyone's: made up for these tests.
inline const char* const kUser = "usuario-de-prueba@zelqor.test";
inline const char* const kPassword = "Contrase\xC3\xB1" "a-de-Prueba-9271";
inline const char* const kLongToken = "T0KEN-LARGO-DE-PRUEBA-5c1e0d3b";

inline std::string scriptDir() { return ZELQOR_FAKEPAC_DIR; }

// Why the fake cannot run here; empty when it can.
inline std::string unavailableReason() {
    if (!tools::haveTool("python3")) return "python3 no est\xC3\xA1 instalado: se omiten las pruebas con el PAC simulado";
    if (!tools::haveTool("openssl")) return "openssl no est\xC3\xA1 instalado: se omiten las pruebas con el PAC simulado";
    return {};
}

class Server {
public:
    // Makes the certificates in folder and starts the fake; throws std::runtime_error when it
    // does not come up.
    explicit Server(const std::string& folder) : folder_(folder) {
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        makeCertificate("cert.pem", "key.pem");
        makeCertificate("other.pem", "other-key.pem");
        int out[2];
        if (::pipe(out) != 0) throw std::runtime_error("pipe");
        const std::string script = scriptDir() + "/fakepac.py";
        const std::string cert = folder_ + "/cert.pem", key = folder_ + "/key.pem";
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork");
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            ::execlp("python3", "python3", script.c_str(), "--state", folder_.c_str(), "--cert", cert.c_str(),
                     "--key", key.c_str(), "--user", kUser, "--password", kPassword, "--token", kLongToken,
                     "--lifetime", "900", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        const std::string line = readLine(out[0], 30000);
        ::close(out[0]);
        if (line.rfind("PORT ", 0) != 0) {
            stop();
            throw std::runtime_error("the fake PAC did not start: '" + line + "'");
        }
        url_ = "https://127.0.0.1:" + line.substr(5);
    }

    ~Server() { stop(); }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    const std::string& url() const { return url_; }
    std::string ca() const { return folder_ + "/cert.pem"; }
    // A certificate of no relation to the server's: trusting only it must fail the handshake.
    std::string otherCa() const { return folder_ + "/other.pem"; }

    // Each call starts a new generation, so handshake failures are counted afresh.
    void control(const std::string& mode, int failHandshakes = 0, double slowSeconds = 0) {
        ++generation_;
        std::ostringstream text;
        text << "{\"gen\": " << generation_ << ", \"mode\": \"" << mode << "\", \"failHandshakes\": " << failHandshakes
             << ", \"slowSeconds\": " << slowSeconds << "}";
        const std::string temporary = folder_ + "/control.json.tmp";
        tools::writeFile(temporary, text.str());
        fs::rename(temporary, folder_ + "/control.json");
    }

    std::vector<std::string> events() const {
        std::vector<std::string> lines;
        std::ifstream in(folder_ + "/events.log");
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // Lines that start with prefix.
    int count(const std::string& prefix) const {
        int n = 0;
        for (const std::string& line : events())
            if (line.rfind(prefix, 0) == 0) ++n;
        return n;
    }

    // The UUIDs the fake issued for a receipt ("STAMP <provider> <serie-folio> <uuid>").
    std::vector<std::string> uuidsFor(const std::string& provider, const std::string& serieFolio) const {
        std::vector<std::string> uuids;
        const std::string prefix = "STAMP " + provider + " " + serieFolio + " ";
        for (const std::string& line : events())
            if (line.rfind(prefix, 0) == 0) uuids.push_back(line.substr(prefix.size()));
        return uuids;
    }

private:
    void makeCertificate(const std::string& cert, const std::string& key) {
        const std::string command = "cd '" + folder_ + "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout '" + key +
                                    "' -out '" + cert +
                                    "' -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 >/dev/null 2>&1";
        if (tools::run(command) != 0) throw std::runtime_error("openssl could not make a test certificate");
    }

    static std::string readLine(int fd, int timeoutMs) {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (line.find('\n') == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0) break;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0) break;
            char c[256];
            const ssize_t n = ::read(fd, c, sizeof c);
            if (n <= 0) break;
            line.append(c, static_cast<std::size_t>(n));
        }
        if (const auto end = line.find('\n'); end != std::string::npos) line.resize(end);
        return line;
    }

    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    std::string folder_;
    std::string url_;
    pid_t pid_ = -1;
    int generation_ = 0;
};

}  // namespace fakepac
