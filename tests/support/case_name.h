#pragma once

#include <cctype>
#include <gtest/gtest.h>
#include <string>

namespace velmora::test
{

// Names a row of a parameterised table after its `name` field, in the characters GoogleTest
// accepts.
template <typename Row> std::string caseName(const testing::TestParamInfo<Row>& info)
{
    std::string name = info.param.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

} // namespace velmora::test
