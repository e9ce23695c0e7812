#pragma once

#include <nlohmann/json.hpp>

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// A small stand-in for the Telegram Bot API on loopback: it records each request and answers as told.
class FakeBotApi {
public:
    struct Seen {
        std::string path;
        std::string contentType;
        nlohmann::ordered_json body;
    };

    bool start()
    {
        server_.Post(R"(/tg/bot([^/]+)/sendMessage)", [this](const httplib::Request &in, httplib::Response &out) {
            std::unique_lock lock(mutex_);
            seen_.push_back({in.path, in.get_header_value("Content-Type"), nlohmann::ordered_json::parse(in.body, nullptr, false)});
            // A Bot API that hangs: the answer waits until released (never longer than a test may wait).
            ++waiting_;
            gate_.wait_for(lock, std::chrono::seconds(30), [this] { return !held_; });
            --waiting_;
            out.status = status_;
            out.set_content(answer_, contentType_);
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0)
            return false;
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() only reaches a server that runs.
        while (!server_.is_running())
            std::this_thread::yield();
        return true;
    }
    void stop()
    {
        release();
        server_.stop();
        if (thread_.joinable())
            thread_.join();
    }
    ~FakeBotApi() { stop(); }

    void answer(int status, const std::string &body, const std::string &type = "application/json")
    {
        std::lock_guard lock(mutex_);
        status_ = status;
        answer_ = body;
        contentType_ = type;
    }
    // While held, every request waits for release() before it is answered.
    void hold()
    {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release()
    {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        gate_.notify_all();
    }
    [[nodiscard]] int waiting()
    {
        std::lock_guard lock(mutex_);
        return waiting_;
    }
    std::vector<Seen> take()
    {
        std::lock_guard lock(mutex_);
        return std::exchange(seen_, {});
    }
    [[nodiscard]] int port() const { return port_; }

private:
    httplib::Server server_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable gate_;
    bool held_ = false;
    int waiting_ = 0;
    std::vector<Seen> seen_;
    int status_ = 200;
    std::string answer_ = R"({"ok":true,"result":{"message_id":1}})";
    std::string contentType_ = "application/json";
    int port_ = 0;
};
