/*
 * Supplies the table that ties the termcap and terminfo name of a key to its key map notation. It
 * is built on the first call, function keys first and the remaining keys after them, and later
 * calls return the same table. The order matters to a search by key, since some keys occur in two
 * rows: <Home> is found as khome before kfnd.
 */
#include "terminal/emulator/TermcapKeys.h"

const std::vector<TermcapKey>& termcapKeys()
{
    static const std::vector<TermcapKey> table = [] {
        std::vector<TermcapKey> rows;
        // kf1-kf63: F1-F12 plain, then with Shift, Ctrl, Ctrl+Shift, Alt, and
        // Alt+Shift for F1-F3.
        static const char* const modifiers[] = {"", "Shift+", "Ctrl+", "Ctrl+Shift+", "Alt+", "Alt+Shift+"};
        // The termcap name changes its pattern along the way: 11 gives F1, 20 gives FA, 45 gives
        // FZ, 46 gives Fa and 63 gives Fr.
        for (int n = 1; n <= 63; ++n) {
            QByteArray termcap;
            if (n <= 9)
                termcap = "k" + QByteArray::number(n);
            else if (n == 10)
                termcap = "k;";
            else if (n <= 19)
                termcap = "F" + QByteArray::number(n - 10);
            else if (n <= 45)
                termcap = QByteArray("F") + char('A' + n - 20);
            else
                termcap = QByteArray("F") + char('a' + n - 46);
            // Twelve keys share a modifier: 13 is <Shift+F1>, and 63 gives group 5 and key 3,
            // <Alt+Shift+F3>.
            const int group = (n - 1) / 12;
            const int key = (n - 1) % 12 + 1;
            rows.push_back({termcap, "kf" + QByteArray::number(n),
                QByteArray("<") + modifiers[group] + "F" + QByteArray::number(key) + ">"});
        }
        const TermcapKey rest[] = {
            {"K1", "ka1", "<Num+7>"}, {"K2", "kb2", "<Num+5>"}, {"K3", "ka3", "<Num+9>"}, {"K4", "kc1", "<Num+1>"},
            {"K5", "kc3", "<Num+3>"}, {"kb", "kbs", "<Backspace>"}, {"kB", "kcbt", "<Shift+Tab>"},
            {"kd", "kcud1", "<Down>"}, {"kD", "kdch1", "<Del>"}, {"kF", "kind", "<Shift+Down>"},
            {"kh", "khome", "<Home>"}, {"kI", "kich1", "<Ins>"}, {"kl", "kcub1", "<Left>"}, {"kN", "knp", "<PgDown>"},
            {"kP", "kpp", "<PgUp>"}, {"kR", "kri", "<Shift+Up>"}, {"kr", "kcuf1", "<Right>"}, {"ku", "kcuu1", "<Up>"},
            {"#2", "kHOM", "<Shift+Home>"}, {"#4", "kLFT", "<Shift+Left>"}, {"#6", "kSLT", "<Shift+End>"},
            {"%c", "kNXT", "<Shift+PgDown>"}, {"%e", "kPRV", "<Shift+PgUp>"}, {"%i", "kRIT", "<Shift+Right>"},
            {"*0", "kFND", "<Shift+Home>"}, {"*6", "kslt", "<End>"}, {"*7", "kEND", "<Shift+End>"},
            {"@0", "kfnd", "<Home>"}, {"@7", "kend", "<End>"},
        };
        rows.insert(rows.end(), std::begin(rest), std::end(rest));
        return rows;
    }();
    return table;
}
