// Each command runs on an initialised library, prints its result, and throws a Failure when it cannot be carried out.
#pragma once

#include <string>

namespace keltoctl {

struct Request {
    /// A package file or an extension's name.
    std::string subject;
    bool allUsers = false;
    bool assumeYes = false;
};

void listProducts(const Request& request);
void listExtensions(const Request& request);
void showExtension(const Request& request);
void install(const Request& request);
void remove(const Request& request);
void enable(const Request& request);
void disable(const Request& request);
void listUpdates(const Request& request);
void update(const Request& request);
void migrate(const Request& request);

} // namespace keltoctl
