// Supports: tests/unit (fx/log.cpp's lines, through host/log_capture.cpp).
// The plugin's log lines during a test, received through the test host's
// capture as a host's SetLogCallback receives them.
#pragma once

#include "fx/log.h"
#include "host/log_capture.h"

#include <string>
#include <utility>
#include <vector>

class PluginLog {
public:
    // Routes the plugin's log to the capture, dropping what came before.
    void start() {
        fx::setLogCallback(host::LogCapture::callback());
        fx::FlushLog();
        received_.clear();
        host::LogCapture::take();
    }
    void stop() { fx::setLogCallback(nullptr); }

    // Every line delivered since start(), oldest first.
    const std::vector<std::string>& lines() {
        for (std::string& line : host::LogCapture::take()) {
            received_.push_back(std::move(line));
        }
        return received_;
    }

private:
    std::vector<std::string> received_;
};
