#pragma once

// The job kinds the test driver knows: each source file of this folder registers its own, so areas add
// kinds without touching each other's files.

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <string>

using DriverJson = nlohmann::ordered_json;
// Runs one job from its JSON form and answers what the job answered (as JSON).
using JobKind = std::function<DriverJson(const DriverJson& job)>;

std::map<std::string, JobKind>& jobKinds();

struct RegisterJobKind {
    RegisterJobKind(const std::string& name, JobKind run) { jobKinds()[name] = std::move(run); }
};
