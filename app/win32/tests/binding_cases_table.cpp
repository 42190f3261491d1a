// SPDX-License-Identifier: MIT
// Prints the binding cases as JSON, one case a line, for the tests that drive the
// Windows program from outside.
#include "binding_cases.h"

#include <cstdio>
#include <string>

namespace {

std::string Quoted(const std::string &text)
{
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            quoted += std::string("\\") + c;
        else if (c == '\t')
            quoted += "\\t";
        else
            quoted += c;
    }
    return quoted + "\"";
}

std::string List(const std::vector<std::string> &items)
{
    std::string list = "[";
    for (const std::string &item : items) list += (list.size() > 1 ? ", " : "") + Quoted(item);
    return list + "]";
}

}  // namespace

int main()
{
    for (const BindingCase &binding : BindingCases())
        std::printf("{\"name\": %s, \"input\": %s, \"calls\": %s, \"shown\": %s, \"closes\": %s}\n",
                    Quoted(binding.Name).c_str(), List(binding.Input).c_str(), List(binding.Calls).c_str(),
                    Quoted(binding.Shown).c_str(), binding.Closes ? "true" : "false");
}
