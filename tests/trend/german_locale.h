#pragma once

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

namespace trend_test {

// The locale of a German desktop session, which QApplication gives the whole process: comma
// decimals, and the C library's messages in German, in UTF-8. The C locale is back once it goes.
class GermanLocale {
  public:
    GermanLocale() {
        // LANGUAGE would choose the messages' language over the locale's.
        if (const char* language = std::getenv("LANGUAGE")) {
            m_language = language;
            unsetenv("LANGUAGE");
        }
        m_made = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }
    ~GermanLocale() {
        std::setlocale(LC_ALL, "C");
        if (m_language) {
            setenv("LANGUAGE", m_language->c_str(), 1);
        }
    }
    GermanLocale(const GermanLocale&) = delete;
    GermanLocale& operator=(const GermanLocale&) = delete;

    // False where the system has no such locale: a failure, since scripts/test.sh makes it.
    bool Made() const { return m_made; }

  private:
    std::optional<std::string> m_language;
    bool m_made = false;
};

}  // namespace trend_test
