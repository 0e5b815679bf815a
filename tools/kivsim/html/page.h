// The HTML page's template (report.html.in beside this header), embedded at
// build time: HTML, its style and its script, with two marks the command
// fills, @TITLE@ and @DATA@ (the page's JSON).
#pragma once

#include <string_view>

namespace kivsim {

std::string_view ReportPageTemplate();

}  // namespace kivsim
