/*
 * Produces made-up daily sales reports, one text file per store and day or one long report for the
 * first store. The constructor lays out the stores; dayLines then draws a day's receipt times,
 * turns each into a block of lines through addReceipt, and lets addFaults spoil a few before
 * encode makes bytes of them. Randomness is seeded afresh for each store and day, but transaction
 * and document numbers run on inside Store, so days have to be generated in order. Calling a write
 * method again on the same object continues those numbers instead of repeating the first output.
 */
#include "tools/sample/csamplegenerator.h"

#include "base/cfilewriter.h"

#include <QDir>
#include <QFile>
#include <QTextCodec>

#include <cmath>

namespace
{
struct Goods {
    const char *name;
    double price;  // roubles at the start of the sample
    bool weighed;  // sold by the kilogram
    double weight; // how often it is picked
    int peakMonth; // month of its season, 0 for none
    double season; // how strongly the season moves it (0..1)
};

// Bread, milk and the carrier bag sell all day long; ice cream, kvass and water melons in
// summer, tangerines, champagne and sweets before the New Year.
const Goods catalogue[] = {
    {"Пакет-майка", 6.0, false, 0, 0, 0},
    {"Хлеб Бородинский 400 г", 52.0, false, 30, 0, 0},
    {"Батон нарезной 350 г", 44.9, false, 34, 0, 0},
    {"Молоко 3,2% 1 л", 89.9, false, 32, 0, 0},
    {"Кефир 1% 900 г", 84.5, false, 14, 0, 0},
    {"Сметана 20% 300 г", 99.0, false, 10, 0, 0},
    {"Творог 5% 200 г", 109.0, false, 8, 0, 0},
    {"Масло сливочное 82% 180 г", 189.0, false, 9, 0, 0},
    {"Яйцо куриное С1 10 шт", 119.9, false, 14, 4, 0.3},
    {"Сыр Российский", 699.0, true, 8, 0, 0},
    {"Колбаса Докторская", 749.0, true, 7, 12, 0.3},
    {"Сосиски молочные 400 г", 259.0, false, 7, 0, 0},
    {"Курица охлаждённая", 289.0, true, 9, 0, 0},
    {"Пельмени Сибирские 800 г", 399.0, false, 6, 1, 0.2},
    {"Гречка ядрица 900 г", 119.0, false, 6, 0, 0},
    {"Рис круглозёрный 900 г", 109.0, false, 5, 0, 0},
    {"Макароны рожки 450 г", 69.9, false, 7, 0, 0},
    {"Сахар песок 1 кг", 89.0, false, 6, 8, 0.4},
    {"Соль поваренная 1 кг", 24.9, false, 2, 0, 0},
    {"Мука пшеничная 2 кг", 119.0, false, 3, 12, 0.3},
    {"Масло подсолнечное 1 л", 149.0, false, 5, 0, 0},
    {"Майонез Провансаль 400 г", 119.0, false, 5, 12, 0.5},
    {"Чай чёрный 100 пак.", 259.0, false, 4, 1, 0.2},
    {"Кофе растворимый 95 г", 379.0, false, 3, 0, 0},
    {"Вода минеральная 1,5 л", 59.9, false, 9, 7, 0.5},
    {"Сок яблочный 1 л", 129.0, false, 5, 0, 0},
    {"Квас хлебный 1,5 л", 99.0, false, 5, 7, 0.9},
    {"Лимонад Дюшес 1,5 л", 89.0, false, 4, 7, 0.6},
    {"Пиво светлое 0,5 л", 89.9, false, 9, 7, 0.4},
    {"Мороженое пломбир 80 г", 69.0, false, 7, 7, 0.9},
    {"Арбуз", 39.9, true, 4, 8, 1.0},
    {"Мандарины", 199.0, true, 5, 12, 1.0},
    {"Шампанское полусладкое 0,75 л", 449.0, false, 2, 12, 1.0},
    {"Конфеты шоколадные 200 г", 249.0, false, 4, 12, 0.7},
    {"Шоколад молочный 90 г", 99.0, false, 6, 2, 0.3},
    {"Печенье овсяное 300 г", 89.0, false, 4, 0, 0},
    {"Пряники медовые 350 г", 99.0, false, 3, 1, 0.4},
    {"Бананы", 129.0, true, 10, 0, 0},
    {"Яблоки Голден", 149.0, true, 7, 9, 0.4},
    {"Картофель", 49.9, true, 8, 9, 0.3},
    {"Лук репчатый", 39.9, true, 5, 0, 0},
    {"Морковь", 45.9, true, 5, 9, 0.2},
    {"Огурцы", 199.0, true, 5, 6, 0.5},
    {"Помидоры", 249.0, true, 5, 8, 0.5},
    {"Капуста белокочанная", 34.9, true, 3, 10, 0.5},
    {"Сельдь слабосолёная", 329.0, true, 2, 12, 0.6},
    {"Зелёный горошек 400 г", 99.0, false, 2, 12, 0.8},
    {"Семечки жареные 200 г", 79.0, false, 4, 0, 0},
    {"Чипсы 140 г", 139.0, false, 5, 7, 0.3},
    {"Сухарики 40 г", 29.9, false, 4, 0, 0},
    {"Зубная паста 100 мл", 149.0, false, 2, 0, 0},
    {"Шампунь 400 мл", 299.0, false, 2, 0, 0},
    {"Туалетная бумага 4 шт", 119.0, false, 4, 0, 0},
    {"Стиральный порошок 3 кг", 599.0, false, 1, 0, 0},
    {"Корм для кошек 85 г", 39.9, false, 5, 0, 0},
    {"Спички 10 кор.", 19.9, false, 2, 0, 0},
    {"Уголь для мангала 2 кг", 249.0, false, 2, 5, 1.0},
    {"Тюльпаны", 89.0, false, 1, 3, 1.0},
};
// An item's position yields its item code, article, barcode and promotion weeks, so inserting
// goods in the middle changes all of these for those after it. Position 0 has to stay the carrier
// bag, which addReceipt treats separately.
const int goodsCount = int(sizeof(catalogue) / sizeof(catalogue[0]));

const char *const storeNames[] = {
    "Гастроном Центральный", "Продукты на Садовой", "Минимаркет Берёзка", "Универсам Восход",
    "Магазин у дома",        "Лавка на Лесной",     "Продукты 24",        "Семейный на Заречной",
};
const char *const people[] = {
    "Иванова Мария",   "Петрова Ольга",    "Смирнов Алексей",     "Кузнецова Анна",    "Попова Елена",
    "Васильев Игорь",  "Соколова Наталья", "Михайлова Татьяна",   "Новикова Светлана", "Фёдоров Дмитрий",
    "Морозова Ирина",  "Волкова Юлия",     "Алексеева Екатерина", "Лебедев Сергей",    "Семёнова Галина",
    "Егорова Людмила", "Павлова Ксения",   "Козлов Андрей",       "Степанова Марина",  "Николаева Оксана",
};
const int peopleCount = int(sizeof(people) / sizeof(people[0]));

// Shoppers by hour from opening at 8 to closing at 22: a morning bump, lunch, the evening rush.
const double hourWeights[] = {3, 5, 5, 6, 8, 8, 6, 6, 7, 10, 12, 11, 8, 4};
const int openingHour = 8;
// Monday .. Sunday
const double weekdayFactors[] = {0.9, 0.88, 0.94, 1.0, 1.22, 1.3, 1.05};
// Basket sizes 1 .. 14 items.
const double basketWeights[] = {30, 22, 15, 10, 7, 5, 4, 3, 2, 1.5, 1, 1, 0.7, 0.5};

QString money(double value)
{
    return QString::number(value, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

QString quantity(double value, bool weighed)
{
    return weighed ? QString::number(value, 'f', 3).replace(QLatin1Char('.'), QLatin1Char(','))
                   : QString::number(qRound(value));
}

// Thirteen digits, the last a check digit over the first twelve with weights 1 and 3 in turn. For
// index 0 the twelve are 460007012340, the weighted sum is 10 + 3 * 17 = 61, and the check digit
// is 9.
QString barcode(int index)
{
    QString digits = QStringLiteral("460%1").arg(7012340 + index * 37, 9, 10, QLatin1Char('0'));
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (digits.at(i).unicode() - '0') * (i % 2 ? 3 : 1);
    return digits + QString::number((10 - sum % 10) % 10);
}

QString itemField(int index)
{
    return QString::number(100100 + index * 13) + QLatin1Char('|') + QString::fromUtf8(catalogue[index].name);
}

// A cosine over the year that peaks on the first day of peakMonth. Water melons (month 8, season
// 1.0) get 2 * 1.5 = 3 on 1 August and 0.02 * 1.5 = 0.03 on 1 February.
double seasonFactor(const Goods &goods, const QDate &day)
{
    if (!goods.peakMonth)
        return 1.0;
    const double month = day.month() - 1 + (day.day() - 1) / 31.0;
    const double phase = 2 * M_PI * (month - (goods.peakMonth - 1)) / 12.0;
    // The lower bound keeps out-of-season goods rare instead of impossible; a season above 0.8
    // adds half as much again all year.
    return std::max(0.02, 1.0 + goods.season * std::cos(phase)) * (goods.season > 0.8 ? 1.5 : 1.0);
}
} // namespace

// splitmix64: small, fast and the same on every platform (the standard distributions are not).
class CSampleGenerator::Random
{
public:
    explicit Random(quint64 seed) : state(seed) {}
    quint64 next()
    {
        quint64 z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    double uniform() { return (next() >> 11) * (1.0 / 9007199254740992.0); }
    // Both ends can come up; high must not be below low, since the divisor is the size of the
    // range.
    int range(int low, int high) { return low + int(next() % quint64(high - low + 1)); }
    bool chance(double p) { return uniform() < p; }
    double normal()
    {
        const double u = std::max(uniform(), 1e-12);
        return std::sqrt(-2.0 * std::log(u)) * std::cos(2 * M_PI * uniform());
    }
    // Draws an index in proportion to its weight. The weights are read in two passes, once for the
    // total and once for the walk, so the function must return the same value both times. An entry
    // of weight 0 before the last is never chosen.
    template <typename Weight> int pick(const Weight &weight, int count)
    {
        double total = 0;
        for (int i = 0; i < count; ++i)
            total += weight(i);
        double at = uniform() * total;
        for (int i = 0; i < count; ++i)
            if ((at -= weight(i)) < 0)
                return i;
        return count - 1;
    }

private:
    quint64 state;
};

struct CSampleGenerator::Receipt {
    QString date, cashier;
    int till = 1;
    qint64 document = 0;
    double sum = 0, listSum = 0;
    int lines = 0;
};

CSampleGenerator::CSampleGenerator(quint64 seed, int stores) : seed(seed)
{
    Random random(seed);
    int nextCashier = 11;
    for (int i = 0; i < stores; ++i) {
        Store store;
        store.code = 101 + i;
        const int names = int(sizeof(storeNames) / sizeof(storeNames[0]));
        QString name = QString::fromUtf8(storeNames[i % names]);
        if (i >= names)
            name += QStringLiteral(" %1").arg(i / names + 1);
        store.field = QString::number(store.code) + QLatin1Char('|') + name;
        store.size = 0.6 + 0.8 * random.uniform();
        store.tills = store.size > 1.1 ? 3 : 2;
        // Two shifts for each till plus one spare: 5 or 7 people, enough for addReceipt to give
        // every till and shift of a day its own cashier.
        for (int c = 0; c < store.tills * 2 + 1; ++c, ++nextCashier)
            store.cashiers << QString::number(nextCashier) + QLatin1Char('|') +
                                  QString::fromUtf8(people[random.range(0, peopleCount - 1)]);
        shops << store;
    }
}

QDate CSampleGenerator::firstDay()
{
    return QDate(2024, 1, 1);
}

QString CSampleGenerator::fileName(int storeCode, const QDate &day)
{
    return QStringLiteral("%1_%2.txt").arg(storeCode).arg(day.toString(QStringLiteral("yyyyMMdd")));
}

// A base of 95 receipts scaled by store size, weekday and time of year, with about 8 percent of
// random spread. For size 1.0 on a Friday in April without spread: 95 * 1.22 = 115.9, so 116. The
// factors multiply: 28 December gets 1.15 * 1.6 = 1.84 besides the weekday.
int CSampleGenerator::receiptCount(const Store &store, const QDate &day, Random &random) const
{
    double factor = store.size * weekdayFactors[day.dayOfWeek() - 1];
    const int month = day.month();
    factor *= month == 12 ? 1.15 : month == 1 ? 0.85 : (month >= 6 && month <= 8) ? 1.05 : 1.0;
    if (month == 12 && day.day() >= 28)
        factor *= 1.6;
    if (month == 1 && day.day() == 1)
        factor *= 0.4;
    if (month == 3 && day.day() == 7)
        factor *= 1.3;
    // At least five receipts, so a day is never empty and writeLongReport moves forward with every
    // day.
    return std::max(5, int(std::lround(95 * factor * (1 + 0.08 * random.normal()))));
}

QStringList CSampleGenerator::dayLines(Store &store, const QDate &day)
{
    // Store code and day go into the seed, so the draws for one day do not depend on which other
    // days or stores were generated.
    Random random(seed ^ (quint64(store.code) << 40) ^ quint64(day.toJulianDay()) * 0x100000001b3ULL);
    const int count = receiptCount(store, day, random);
    QVector<int> starts;
    for (int i = 0; i < count; ++i) {
        const int hour = openingHour + random.pick([](int h) { return hourWeights[h]; }, 14);
        starts << hour * 3600 + random.range(0, 3599);
    }
    // Sorting comes before the receipts are made because addReceipt hands out document and
    // transaction numbers in calling order.
    std::sort(starts.begin(), starts.end());
    QStringList lines;
    for (int start : starts)
        addReceipt(lines, store, day, random, start);
    addFaults(lines, store, day, random);
    return lines;
}

void CSampleGenerator::addReceipt(QStringList &lines, Store &store, const QDate &day, Random &random,
                                  int seconds)
{
    Receipt receipt;
    receipt.date = day.toString(QStringLiteral("dd.MM.yyyy"));
    receipt.till = random.range(1, store.tills);
    const int shift = seconds >= 15 * 3600 ? 1 : 0;
    // Till and shift give four different values for five cashiers, or six for seven, so nobody
    // serves two places on one day; the week number moves everyone on by one. Till 1 before 15:00
    // in week 1 with five cashiers: (2 + 0 + 1) % 5 = 3.
    receipt.cashier =
        store.cashiers.at((receipt.till * 2 + shift + day.weekNumber()) % store.cashiers.size());
    receipt.document = store.nextDocument++;
    const QString till = QString::number(receipt.till), document = QString::number(receipt.document);
    // Appends one semicolon-separated record of 30 fields. seconds is captured by reference, so
    // each call is stamped with the time reached so far, and each call uses up a transaction
    // number of the store.
    auto line = [&](int type, const QString &item, const QString &realPrice, const QString &qty,
                    const QString &realSum, const QString &price, const QString &sum, const QString &article,
                    const QString &code) {
        const int h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
        const QString time =
            QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
        QStringList f;
        f << QString::number(store.nextTransaction++) << receipt.date << time << QString::number(type) << till
          << document << receipt.cashier << item << QStringLiteral("1") << realPrice << qty << realSum
          << QStringLiteral("0") << QStringLiteral("0") << price << sum << QStringLiteral("0") << article
          << code;
        for (int i = 20; i <= 26; ++i)
            f << QString();
        f << store.field << QString() << QString() << QString();
        lines << f.join(QLatin1Char(';'));
    };
    // Record types frame a receipt: 42 opens it, 11 and 12 are goods sold and returned, 40 is the
    // payment and 55 the totals.
    line(42, QString(), QString(), QString(), QStringLiteral("0"), QString(), QString(), QString(),
         QString());

    const bool evening = seconds >= 17 * 3600, weekend = day.dayOfWeek() >= 6;
    // pick counts from 0, hence the 1 added: 1 to 14 items, and up to 17 with the extra ones of
    // evenings and weekends.
    int items = 1 + random.pick([](int i) { return basketWeights[i]; }, 14);
    if ((evening || weekend) && random.chance(0.4))
        items += random.range(1, 3);
    // Prices climb by about 0.6 percent a month: 365 days after the first day the factor is 1 +
    // 0.006 * 365 / 30.4, about 1.072.
    const double drift = 1.0 + 0.006 * (firstDay().daysTo(day) / 30.4);
    for (int n = 0; n < items; ++n) {
        // The bag gets weight 0 here because it is added at most once, after the other goods.
        const int index = random.pick(
            [&](int i) { return i == 0 ? 0.0 : catalogue[i].weight * seasonFactor(catalogue[i], day); },
            goodsCount);
        const Goods &goods = catalogue[index];
        const double price = std::round(goods.price * drift * 10) / 10;
        // No draw is involved: each week one position in eleven is on offer, in week 1 for
        // instance 9, 20 and 31 (9 * 7 + 3 = 66), so all stores share the same offers.
        const bool promo = (index * 7 + day.weekNumber() * 3) % 11 == 0;
        const double realPrice = promo ? std::round(price * 0.85 * 10) / 10 : price;
        double qty = goods.weighed ? std::round((0.25 + 2.0 * random.uniform()) * 1000) / 1000
                                   : (random.chance(0.15)   ? 2
                                      : random.chance(0.05) ? 3
                                                            : 1);
        const bool giveBack = random.chance(0.012);
        // The minus sign carries into both sums, so a return lowers the receipt's totals, yet it
        // still counts as a line.
        if (giveBack)
            qty = -qty;
        const double realSum = std::round(realPrice * qty * 100) / 100,
                     sum = std::round(price * qty * 100) / 100;
        seconds += random.range(6, 25);
        line(giveBack ? 12 : 11, itemField(index), money(realPrice), quantity(qty, goods.weighed),
             money(realSum), money(price), money(sum), QStringLiteral("A-%1").arg(3100 + index),
             goods.weighed ? QString() : barcode(index));
        receipt.sum += realSum;
        receipt.listSum += sum;
        ++receipt.lines;
    }
    if (random.chance(0.38)) {
        seconds += random.range(2, 8);
        line(11, itemField(0), money(catalogue[0].price), QStringLiteral("1"), money(catalogue[0].price),
             money(catalogue[0].price), money(catalogue[0].price), QStringLiteral("A-3100"), barcode(0));
        receipt.sum += catalogue[0].price;
        receipt.listSum += catalogue[0].price;
        ++receipt.lines;
    }
    seconds += random.range(5, 40);
    const bool card = random.chance(0.62);
    line(40, card ? QStringLiteral("2|Банковская карта") : QStringLiteral("1|Наличные"), QString(), QString(),
         money(receipt.sum), QString(), QString(), QString(), QString());
    seconds += random.range(1, 4);
    // In the closing record the quantity field holds the number of goods lines, and the two sum
    // fields hold the paid and the list total.
    line(55, QString(), QString(), QString::number(receipt.lines), money(receipt.sum), QString(),
         money(receipt.listSum), QString(), QString());
}

// Real exports are not perfect: a line cut short, a stray service line, an empty line.
void CSampleGenerator::addFaults(QStringList &lines, const Store &store, const QDate &day,
                                 Random &random) const
{
    if (random.chance(0.06))
        lines.insert(random.range(0, lines.size()), QStringLiteral("Z;%1;%2").arg(store.code).arg(day.day()));
    if (random.chance(0.04))
        lines.insert(random.range(0, lines.size()), QString());
    // Six fields and 24 more separators make the full 30 fields, so this line differs from a
    // receipt's in content, not in width.
    if (random.chance(0.04))
        lines.insert(random.range(0, lines.size()),
                     QStringLiteral("0;%1;8:00:00;0;1;0").arg(day.toString(QStringLiteral("dd.MM.yyyy"))) +
                         QString(24, QLatin1Char(';')));
    // Done last, so it cuts whatever now ends the day, an inserted line included.
    if (random.chance(0.03) && !lines.isEmpty())
        lines.last().truncate(lines.last().size() / 2);
}

QByteArray CSampleGenerator::header()
{
    return QByteArrayLiteral("#\r\n1\r\n0\r\n");
}

QByteArray CSampleGenerator::encode(const QStringList &lines)
{
    static QTextCodec *const codec = QTextCodec::codecForName("Windows-1251");
    QString text;
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    return codec->fromUnicode(text);
}

int CSampleGenerator::writeDirectory(const QString &dir, int days, QString *error)
{
    if (!QDir().mkpath(dir)) {
        *error = QStringLiteral("can't create ") + dir;
        return -1;
    }
    int written = 0;
    for (int d = 0; d < days; ++d) {
        const QDate day = firstDay().addDays(d);
        // Taken by reference: dayLines advances the store's counters, and a copy would restart the
        // numbers every day.
        for (Store &store : shops) {
            CFileWriter file(dir + QLatin1Char('/') + fileName(store.code, day));
            if (!file.open() || !file.write(header() + encode(dayLines(store, day))) || !file.commit()) {
                *error = file.errorString();
                return -1;
            }
            ++written;
        }
    }
    return written;
}

// Whole days are written until the count is reached, so the report can run over. Stray and empty
// lines count, the header does not. The generator needs at least one store.
bool CSampleGenerator::writeLongReport(const QString &path, qint64 lines, QString *error)
{
    CFileWriter file(path);
    bool written = file.open() && file.write(header());
    qint64 count = 0;
    for (QDate day = firstDay(); written && count < lines; day = day.addDays(1)) {
        const QStringList dayText = dayLines(shops[0], day);
        count += dayText.size();
        written = file.write(encode(dayText));
    }
    if (written && file.commit())
        return true;
    *error = file.errorString();
    return false;
}
