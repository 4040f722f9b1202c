// practice_job_driver JOB.json: runs one audio job from a small JSON file (its "job" member names the
// kind) and prints the job's answer as JSON; errors go to stderr with exit code 1. Built with the tests,
// never installed, so integration tests can check real files with outside tools.

#include "job_kinds.h"

#include <exception>
#include <fstream>
#include <iostream>

std::map<std::string, JobKind>& jobKinds()
{
    static std::map<std::string, JobKind> kinds;
    return kinds;
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: practice_job_driver JOB.json\n";
        return 2;
    }
    try {
        std::ifstream in(argv[1]);
        if (!in)
            throw std::runtime_error(std::string("cannot read ") + argv[1]);
        const DriverJson job = DriverJson::parse(in);
        const std::string kind = job.at("job").get<std::string>();
        const auto found = jobKinds().find(kind);
        if (found == jobKinds().end())
            throw std::runtime_error("unknown job kind \"" + kind + "\"");
        std::cout << DriverJson{{"answer", found->second(job)}}.dump() << "\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "practice_job_driver: " << e.what() << "\n";
        return 1;
    }
}
