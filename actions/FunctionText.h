#pragma once

class QString;

// Whether a script text begins with a function: an arrow function (a word or
// a parenthesised parameter list, then "=>") or a parenthesised anonymous
// function. Only the beginning is looked at; leading white space is skipped.
// Such a text evaluates to the function, which callers then keep and call.
bool isFunctionLike(const QString& text);
