#pragma once

#include <cctype>
#include <gtest/gtest.h>
#include <string>
#include <tuple>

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

// Names a case of a suite run at several job counts: "Jobs1", "Jobs2".
inline std::string jobsName(const testing::TestParamInfo<int>& info)
{
    return "Jobs" + std::to_string(info.param);
}

// Names a row of a table run at several job counts: the row's name, then "_Jobs1", "_Jobs2".
template <typename Row>
std::string caseNameAndJobs(const testing::TestParamInfo<std::tuple<Row, int>>& info)
{
    return caseName(testing::TestParamInfo<Row>(std::get<0>(info.param), info.index)) + "_Jobs" +
           std::to_string(std::get<1>(info.param));
}

} // namespace velmora::test
