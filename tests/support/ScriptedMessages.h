#pragma once
// Message boxes answered from a test's script, as a user would answer them.
// Header only: the tests that include it link the program's util library.

#include "util/MessageBox.h"

#include <deque>
#include <vector>

namespace tw::test {

// Notes the box in `shown` and answers it: a box with only OK with OK, any
// other with the next of `answers`, or No once the script is used up.
inline util::MsgResult AnswerFromScript(const util::MessageRequest &request,
                                        std::vector<util::MessageRequest> &shown,
                                        std::deque<util::MsgResult> &answers) {
  shown.push_back(request);
  if (request.buttons == util::MsgButtons::Ok)
    return util::MsgResult::Ok;
  if (answers.empty())
    return util::MsgResult::No;
  const util::MsgResult answer = answers.front();
  answers.pop_front();
  return answer;
}

} // namespace tw::test
