/*
 * A short C++ program that packs templates, string and number literals, a lambda and exception
 * handling into few lines.
 */
#include <string>
#include <vector>

// A namespace with a class, templates and lambdas.
namespace shapes {

template <typename T>
class Box final {
public:
    explicit Box(T value) : value_(value) {}
    virtual ~Box() = default;
    T get() const noexcept { return value_; }
    static constexpr int limit = 42;

private:
    T value_;
};

struct Point {
    int x = 0;
    int y = 0;
};

} // namespace shapes

/* one-line block comment */
int main()
{
    using namespace std;
    auto box = shapes::Box<int>(7);
    std::vector<std::string> words{"one", "two", u8"three"};
    auto raw = R"(a raw string)";
    // Taken before the push below, so it stays 3 when the vector grows to four words.
    const auto count = words.size();
    auto twice = [&](int v) -> int { return v * 2; };
    if (box.get() > 3 && count != 0) {
        // The box holds 7, so the word added is "14".
        words.push_back(std::to_string(twice(box.get())));
    }
    for (const auto& word : words)
        static_cast<void>(word);
    nullptr_t nothing = nullptr;
    bool flag = true || false;
    double value = 1'000.5e3;
    try {
        // Caught below through its base class, which makes main return 1.
        throw std::runtime_error("boom");
    } catch (const std::exception& error) {
        return 1;
    }
    return 0x10 + 07 + 0b101;
}
