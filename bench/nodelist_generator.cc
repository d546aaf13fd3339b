/*
 * Builds a synthetic FidoNet nodelist of about a requested size, and route configurations to match
 * it. A seeded generator first draws the whole tree of zones, regions, hosts and hubs; then the
 * lines go through one buffer that checksums them and hands blocks to a sink. The headers written
 * are recorded in the returned list, from which the configurations later take targets that occur
 * or steer clear of them. One random stream feeds both plan and lines, so adding, dropping or
 * reordering a draw changes what follows it. The checksum is known only at the end, so the sink
 * must let the first line be patched after it was written.
 */
#include "nodelist_generator.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <tuple>

namespace netsift_bench {
namespace {

// ---------------------------------------------------------------------------
// Randomness: xoshiro256** seeded through splitmix64. Our own, so the bytes
// do not depend on the standard library's distributions.

std::uint64_t SplitMix(std::uint64_t* x) {
  // The state moves on by a fixed step and only the returned copy is mixed, so repeated calls on
  // the same `x` give a sequence of different words.
  std::uint64_t z = (*x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

class Rng {
 public:
  // The seed is spread over four words by SplitMix instead of being copied in. An all-zero state
  // would make the generator return zero for ever; four successive SplitMix outputs differ from
  // each other, so even seed 0 cannot produce it.
  explicit Rng(std::uint64_t seed) {
    std::uint64_t x = seed;
    for (std::uint64_t& s : s_) s = SplitMix(&x);
  }
  std::uint64_t Next() {
    // The result is taken from the state before it is updated; computing it after the lines below
    // would give another sequence.
    const std::uint64_t result = Rotl(s_[1] * 5, 7) * 9;
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 45);
    return result;
  }
  // Uniform in [0, n).
  std::uint32_t Below(std::uint32_t n) {
    // Scales the top 32 bits by n and keeps the upper half of the 64-bit product, which is below
    // n. For n = 1000 a top half of 0x80000000 gives 500. With n = 0 the result is 0, which is no
    // valid index, so callers must not pass an empty range.
    return static_cast<std::uint32_t>(((Next() >> 32) * n) >> 32);
  }
  // True for p of the 1000 possible draws: PerMille(850) holds for 0 to 849. A draw is used up
  // whatever p is.
  bool PerMille(std::uint32_t p) { return Below(1000) < p; }
  // Keeps 53 bits, as many as a double holds exactly, so the result is in [0, 1) and never rounds
  // up to 1.
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  // exp(N(0, sigma)), the normal from the sum of twelve uniforms.
  double LogNormal(double sigma) {
    // Twelve uniforms have mean 6 and variance 12 * 1/12 = 1, so starting at -6 gives mean 0 and
    // deviation 1. The sum stays within -6 and 6, which also bounds the weights: with sigma 0.8
    // they lie between about 0.008 and 122. Each call takes twelve draws.
    double sum = -6.0;
    for (int i = 0; i < 12; ++i) sum += Unit();
    return std::exp(sigma * sum);
  }

 private:
  // k must be 1 to 63: with 0 the right shift would be by 64 bits, which is undefined.
  static std::uint64_t Rotl(std::uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
  }
  std::uint64_t s_[4];
};

// An entry that stands in a pool several times is chosen that much more often: "BBS" fills 4 of
// the 16 places in kSuffixes and so comes up for a quarter of the draws. Changing a pool's size or
// order changes the text made from a given seed.
template <std::size_t N>
std::string_view Pick(Rng& rng, const std::array<std::string_view, N>& pool) {
  return pool[rng.Below(static_cast<std::uint32_t>(N))];
}

// ---------------------------------------------------------------------------
// Word pools. Every name is made up.

constexpr std::array<std::string_view, 64> kAdjectives = {
    "Silver",   "Golden", "Quiet",   "Lost",     "Hidden",   "Electric",
    "Midnight", "Rusty",  "Crystal", "Northern", "Southern", "Eastern",
    "Western",  "Old",    "New",     "Little",   "Big",      "Dark",
    "Bright",   "Lonely", "Happy",   "Frozen",   "Burning",  "Ancient",
    "Digital",  "Analog", "Cosmic",  "Wild",     "Iron",     "Copper",
    "Blue",     "Red",    "Green",   "Black",    "White",    "Purple",
    "Secret",   "Magic",  "Twisted", "Broken",   "Shining",  "Sleepy",
    "Final",    "First",  "Last",    "Lucky",    "Misty",    "Stormy",
    "Sunny",    "Windy",  "Deep",    "High",     "Low",      "Grand",
    "Royal",    "Rebel",  "Phantom", "Neon",     "Retro",    "Virtual",
    "Atomic",   "Binary", "Velvet",  "Hollow"};

constexpr std::array<std::string_view, 64> kNouns = {
    "Harbour",  "Moonbase", "Lighthouse", "Castle",   "Dungeon", "Tavern",
    "Garage",   "Workshop", "Library",    "Station",  "Outpost", "Frontier",
    "Valley",   "Mountain", "River",      "Forest",   "Desert",  "Island",
    "Canyon",   "Bridge",   "Tower",      "Temple",   "Realm",   "Kingdom",
    "Empire",   "Galaxy",   "Nebula",     "Planet",   "Comet",   "Orbit",
    "Dragon",   "Phoenix",  "Wizard",     "Pirate",   "Viking",  "Knight",
    "Raven",    "Falcon",   "Wolf",       "Bear",     "Fox",     "Owl",
    "Corner",   "Point",    "Haven",      "Retreat",  "Hideout", "Den",
    "Lounge",   "Cafe",     "Arcade",     "Terminal", "Gateway", "Junction",
    "Crossing", "Archive",  "Vault",      "Matrix",   "Circuit", "Modem",
    "Keep",     "Lair",     "Citadel",    "Harvest"};

constexpr std::array<std::string_view, 16> kSuffixes = {
    "BBS",    "BBS",     "BBS",  "BBS",   "Online", "Mail",   "Node", "Point",
    "System", "Systems", "Link", "Board", "Net",    "Server", "Hub",  "II"};

constexpr std::array<std::string_view, 64> kFirstNames = {
    "Mia",    "Hans",   "Anna",   "Erik",    "Lars",   "Sven",  "Fritz",
    "Heidi",  "Hugo",   "Sam",    "Quentin", "Ken",    "Ray",   "Ted",
    "Kurt",   "Matt",   "Darren", "Chris",   "Robbie", "Pat",   "Lloyd",
    "Steven", "Jason",  "Mark",   "Jim",     "Nick",   "Ron",   "Vera",
    "John",   "Jay",    "Jeff",   "Alex",    "Mike",   "Chuck", "Ed",
    "Gregg",  "Robert", "Larry",  "Joe",     "Doug",   "Ryan",  "Paul",
    "Maria",  "Olga",   "Ivan",   "Dmitri",  "Pierre", "Marie", "Luca",
    "Giulia", "Jan",    "Piet",   "Ingrid",  "Bjorn",  "Kenji", "Yuki",
    "Wei",    "Li",     "Carlos", "Ana",     "Tomas",  "Eva",   "Bruce",
    "Sheila"};

// Entries of the name pools are copied into comma-separated fields as they are, so they must hold
// no comma, and they use an underscore in place of a space.
constexpr std::array<std::string_view, 64> kLastNames = {
    "Moon",     "Harbour", "Alster",   "Elbe",     "Light",    "Sleepy",
    "Fisher",   "Hubner",  "Sysop",    "Quiet",    "Miller",   "Schmidt",
    "Meyer",    "Wagner",  "Becker",   "Hoffmann", "Smith",    "Jones",
    "Taylor",   "Brown",   "Wilson",   "Johnson",  "Walker",   "Wright",
    "Thompson", "White",   "Harris",   "Martin",   "Clarke",   "Lewis",
    "Young",    "King",    "Baker",    "Turner",   "Hill",     "Cooper",
    "Ward",     "Morris",  "Ivanov",   "Petrov",   "Smirnov",  "Dubois",
    "Moreau",   "Rossi",   "Bianchi",  "Jansen",   "de_Vries", "Nilsson",
    "Larsen",   "Tanaka",  "Sato",     "Wang",     "Chen",     "Garcia",
    "Lopez",    "Novak",   "Kowalski", "Horvath",  "Murphy",   "Kelly",
    "Walsh",    "Byrne",   "Olsen",    "Berg"};

// The order matters: PutCity takes the host's city or one of the two entries after it, so
// neighbours in this table should be near each other on the map.
constexpr std::array<std::string_view, 96> kCities = {
    "Bremen",       "Hamburg",       "Oldenburg",     "Berlin",
    "Munich",       "Cologne",       "Frankfurt",     "Stuttgart",
    "Vienna",       "Zurich",        "Basel",         "Amsterdam",
    "Rotterdam",    "Utrecht",       "Brussels",      "Antwerp",
    "Paris",        "Lyon",          "Marseille",     "Toulouse",
    "Milan",        "Rome",          "Turin",         "Madrid",
    "Barcelona",    "Lisbon",        "Porto",         "London",
    "Manchester",   "Leeds",         "Glasgow",       "Dublin",
    "Cork",         "Oslo",          "Bergen",        "Stockholm",
    "Gothenburg",   "Helsinki",      "Copenhagen",    "Aarhus",
    "Warsaw",       "Krakow",        "Prague",        "Brno",
    "Budapest",     "Moscow",        "St_Petersburg", "Novosibirsk",
    "Kiev",         "Minsk",         "Riga",          "Tallinn",
    "Vilnius",      "Athens",        "Sofia",         "Bucharest",
    "Portland_OR",  "Seattle_WA",    "Aptos_CA",      "Fresno_CA",
    "Saugus_CA",    "Reno_NV",       "Phoenix_AZ",    "Denver_CO",
    "Austin_TX",    "Dallas_TX",     "Chicago_IL",    "Detroit_MI",
    "Boston_MA",    "Albany_NY",     "Miami_FL",      "Atlanta_GA",
    "Anytown_ON",   "Toronto_ON",    "Ottawa_ON",     "Montreal_QC",
    "Vancouver_BC", "Calgary_AB",    "Winnipeg_MB",   "Halifax_NS",
    "Sydney_NSW",   "Melbourne_VIC", "Brisbane_QLD",  "Perth_WA",
    "Auckland",     "Wellington",    "Tokyo",         "Osaka",
    "Taipei",       "Hong_Kong",     "Singapore",     "Beijing",
    "Sao_Paulo",    "Buenos_Aires",  "Santiago",      "Cape_Town"};

// Plans store an index into this table, not the code itself. "1" and "49" stand twice, so each is
// drawn for a sixth of the zones on average.
constexpr std::array<std::string_view, 12> kCountryCodes = {
    "1", "1", "44", "49", "49", "31", "33", "7", "46", "61", "886", "55"};

// Chosen by region number modulo 8, without a draw: region 10 takes entry 2, "Coast".
constexpr std::array<std::string_view, 8> kRegionWords = {
    "Region", "Area",      "Coast",     "Country",
    "Lands",  "Districts", "Provinces", "States"};

// Indexed by zone number minus one. Zones past the sixth take their name from kAdjectives instead.
constexpr std::array<std::string_view, 6> kZoneNames = {
    "North_America", "Europe", "Oceania", "Latin_America", "Africa", "Asia"};

constexpr std::array<std::string_view, 32> kHostWords = {
    "moonbase", "harbour", "castle", "tavern", "realm",  "vault",  "den",
    "lair",     "keep",    "haven",  "matrix", "nebula", "orbit",  "comet",
    "dragon",   "raven",   "falcon", "wolf",   "fox",    "owl",    "arcade",
    "cafe",     "gateway", "bridge", "tower",  "canyon", "island", "forest",
    "retro",    "neon",    "binary", "velvet"};

constexpr std::array<std::string_view, 4> kInaPrefixes = {"bbs.", "binkp.", "",
                                                          "fido."};
// The example domains are reserved for documentation, so a generated host name cannot belong to a
// real system.
constexpr std::array<std::string_view, 4> kInaDomains = {
    ".example.org", ".example.net", ".example.com", ".example.org"};

// These have no comma in front because PutConnection has already written one after XA or XX.
constexpr std::array<std::string_view, 8> kModemFlags = {
    "V32B,V42B", "V34,V42B",      "HST,V32B,V42B", "H16,V32B,V42B,V34,VFC",
    "V32B",      "V34,V32B,V42B", "V22,V42B",      "V32T,V42B,V34"};

// Unlike kModemFlags, each entry brings its own leading comma, since it is appended directly to
// ",IBN" or left out altogether.
constexpr std::array<std::string_view, 8> kExtraFlags = {
    ",ITN",       ",IFC",   ",PING", ",IMI",
    ",ITN:60177", ",U,ENC", ",IVM",  ",PING,TRACE"};

// Written as whole lines, so each entry must start with a semicolon and fit in the room that
// BeginLine grants.
constexpr std::array<std::string_view, 12> kInsideComments = {
    ";S",
    ";",
    ";S Please report changes of this net to the Net Coordinator",
    ";S New nodes are welcome; send your application by netmail",
    ";E This node has been down for two weeks",
    ";E Node moved from another net",
    ";U Node asked to be listed as Pvt",
    ";S ----------------------------------------------------------------------",
    ";A This segment was compiled automatically",
    ";S Nodes in this net accept file requests only during ZMH",
    ";E Phone number not in service",
    ";S"};

// ---------------------------------------------------------------------------
// CRC-16 of FTS-5000 (polynomial 0x1021, start 0, most significant bit
// first), eight bytes at a time.

struct CrcTables {
  // t[k][i] is the checksum of byte i followed by k zero bytes, starting from 0. This lets each
  // byte of a block of eight be looked up on its own, according to how many bytes come after it.
  std::uint16_t t[8][256];
  CrcTables() {
    for (int i = 0; i < 256; ++i) {
      std::uint16_t crc = static_cast<std::uint16_t>(i << 8);
      for (int b = 0; b < 8; ++b) {
        // Shifts one bit out at the top and folds in the polynomial when that bit was set. For i =
        // 1 the set bit reaches the top only in the last round, so t[0][1] is 0x1021.
        crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021)
                             : static_cast<std::uint16_t>(crc << 1);
      }
      t[0][i] = crc;
    }
    for (int k = 1; k < 8; ++k) {
      for (int i = 0; i < 256; ++i) {
        std::uint16_t prev = t[k - 1][i];
        // Feeds one more zero byte into the previous table's entry, so table k - 1 must be
        // complete before table k is begun. For example t[1][1] is 0x2100 ^ t[0][0x10] = 0x2100 ^
        // 0x1231 = 0x3331.
        t[k][i] = static_cast<std::uint16_t>((prev << 8) ^ t[0][prev >> 8]);
      }
    }
  }
};

const CrcTables& Crc() {
  // Built on the first call and then shared; the language makes this initialization happen once
  // even when several threads arrive together.
  static const CrcTables tables;
  return tables;
}

// Feeding the data in pieces gives the same result as one call, provided each call is passed the
// previous result. Output depends on this, since its blocks end at arbitrary places. With n = 0
// the checksum comes back unchanged.
std::uint16_t CrcUpdate(std::uint16_t crc, const unsigned char* p,
                        std::size_t n) {
  const CrcTables& c = Crc();
  while (n >= 8) {
    // The 16-bit register overlaps only the first two bytes of the block, so it is folded into
    // those and the other six are looked up as they are. The first byte has seven bytes after it
    // and uses table 7, the last one table 0.
    const unsigned b0 = p[0] ^ (crc >> 8);
    const unsigned b1 = p[1] ^ (crc & 0xFF);
    crc = static_cast<std::uint16_t>(
        c.t[7][b0] ^ c.t[6][b1] ^ c.t[5][p[2]] ^ c.t[4][p[3]] ^ c.t[3][p[4]] ^
        c.t[2][p[5]] ^ c.t[1][p[6]] ^ c.t[0][p[7]]);
    p += 8;
    n -= 8;
  }
  while (n-- > 0) {
    // The tail of fewer than eight bytes, one at a time. The index stays below 256 because crc is
    // held in 16 bits.
    crc = static_cast<std::uint16_t>((crc << 8) ^ c.t[0][(crc >> 8) ^ *p++]);
  }
  return crc;
}

// ---------------------------------------------------------------------------
// Output: a buffer that computes the CRC as it hands blocks to the sink.

class Output {
 public:
  static constexpr std::size_t kCapacity = 1 << 20;
  static constexpr std::size_t kLineRoom = 1024;  // more than any one line

  // The sink is borrowed and must outlive this object. There is no flush on destruction, so the
  // owner has to call Flush before letting go.
  explicit Output(ByteSink* sink) : sink_(sink), buffer_(new char[kCapacity]) {}

  // Room for one line; write through the pointer, then call EndLine.
  char* BeginLine() {
    // Flushing before the line begins keeps a line in one piece in the buffer, so the Put
    // functions can write without checking bounds. The text may take at most kLineRoom minus the
    // two bytes that EndLine adds. The returned pointer is good only until the next flush.
    if (used_ + kLineRoom > kCapacity) Flush();
    return buffer_.get() + used_;
  }
  void EndLine(char* end) {
    *end++ = '\r';
    *end++ = '\n';
    // The line becomes part of the output only here; until then Position does not count it.
    used_ = static_cast<std::size_t>(end - buffer_.get());
    ++lines_;
  }
  void StartCrc() {
    // Bytes already waiting in the buffer are left out of the checksum by remembering where it
    // starts, so no flush is needed at this point.
    crcOn_ = true;
    crcFrom_ = used_;
  }
  void StopCrc() {
    // The flush has to come first: buffered bytes are checksummed only when they leave, and with
    // crcOn_ already false they would be missed.
    Flush();
    crcOn_ = false;
  }
  // Adds one byte without a line end and without counting a line.
  void PutRaw(char c) {
    if (used_ + 1 > kCapacity) Flush();
    buffer_[used_++] = c;
  }
  void Flush() {
    // Checksums what is about to leave. crcFrom_ differs from 0 only for the block in which the
    // checksum was started; it is reset below because later blocks count from their first byte.
    if (crcOn_ && used_ > crcFrom_) {
      crc_ = CrcUpdate(
          crc_,
          reinterpret_cast<const unsigned char*>(buffer_.get()) + crcFrom_,
          used_ - crcFrom_);
    }
    crcFrom_ = 0;
    if (used_ > 0) sink_->Write(buffer_.get(), used_);
    flushed_ += used_;
    used_ = 0;
  }
  // The offset in the finished output of the next byte to be written, whether or not the earlier
  // ones have reached the sink. The size budget is reckoned with it.
  std::uint64_t Position() const { return flushed_ + used_; }
  std::uint64_t lines() const { return lines_; }
  std::uint16_t crc() const { return crc_; }

 private:
  ByteSink* sink_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  std::uint64_t flushed_ = 0;
  std::uint64_t lines_ = 0;
  bool crcOn_ = false;
  std::size_t crcFrom_ = 0;
  std::uint16_t crc_ = 0;
};

// Returns the place just after the copied text, so that calls can be chained. No terminating zero
// is written, and the caller must have made sure of the room.
inline char* Put(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}
inline char* PutChar(char* p, char c) {
  *p = c;
  return p + 1;
}
// Takes the digits from the low end and then copies them backwards. The loop runs at least once,
// so 0 is written as "0"; ten places are enough for 4294967295.
inline char* PutNumber(char* p, std::uint32_t v) {
  char tmp[10];
  int n = 0;
  do {
    tmp[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0) *p++ = tmp[--n];
  return p;
}
// Exactly `width` digits, filled from the right with leading zeros: 42 in width 3 becomes "042".
// Higher digits that do not fit are dropped, so callers keep v within the width.
inline char* PutDigits(char* p, std::uint32_t v, int width) {
  for (int i = width - 1; i >= 0; --i) {
    p[i] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  return p + width;
}

// ---------------------------------------------------------------------------
// The plan of the list: the tree of headers, made before any byte is
// written. Its size depends only on the header counts (at most 1000 each).

struct HostPlan {
  std::uint32_t net = 0;
  int directNodes = 0;    // small stretch before the first hub
  double bulkWeight = 0;  // share of the node lines when it has no hubs
  // One relative weight for each hub of the net. An empty vector means a net without hubs, whose
  // node lines all follow the Host line directly.
  std::vector<double> hubWeights;
  // An index into kCities.
  std::uint16_t city = 0;
  std::uint16_t area = 0;  // telephone area code
};

struct RegionPlan {
  std::uint32_t number = 0;
  // Node lines directly below the Region header, before its first host.
  int nodes = 0;
  std::vector<HostPlan> hosts;
};

struct ZonePlan {
  std::uint32_t number = 0;
  int nodes = 0;
  std::vector<RegionPlan> regions;
  // An index into kCountryCodes.
  std::uint8_t countryCode = 0;
};

// Each of `items` goes to one bin, chosen with probability proportional to
// its weight.
std::vector<int> Distribute(int items, const std::vector<double>& weights,
                            Rng& rng) {
  // Running totals turn the choice into a search: weights 1 and 3 give totals 1 and 4, so x in [0,
  // 1) falls in the first bin and x in [1, 4) in the second. The counts add up to `items`. There
  // must be at least one weight when items is above zero.
  std::vector<double> cumulative(weights.size());
  double sum = 0;
  for (std::size_t i = 0; i < weights.size(); ++i) {
    sum += weights[i];
    cumulative[i] = sum;
  }
  std::vector<int> counts(weights.size(), 0);
  for (int i = 0; i < items; ++i) {
    double x = rng.Unit() * sum;
    auto it = std::upper_bound(cumulative.begin(), cumulative.end(), x);
    // x can be rounded up to the full sum, which lies past the last bin; it then belongs to that
    // bin.
    if (it == cumulative.end()) --it;
    ++counts[static_cast<std::size_t>(it - cumulative.begin())];
  }
  return counts;
}

// Draws exactly perKind headers of each kind: perKind regions are spread over the zones, perKind
// hosts over the regions and perKind hubs over the hosts. A parent may therefore end up with no
// children at all.
std::vector<ZonePlan> MakePlan(int perKind, Rng& rng) {
  std::vector<ZonePlan> zones(static_cast<std::size_t>(perKind));
  // Zones: a few big ones and a long tail of small ones, as in a list that
  // merges FidoNet with many small networks.
  std::vector<double> zoneWeights;
  for (int i = 0; i < perKind; ++i) {
    zones[i].number = static_cast<std::uint32_t>(i + 1);
    // At least one, so that node 1 exists below the Zone line; the routes made later go through
    // it. Regions and hosts follow the same rule.
    zones[i].nodes = 1 + static_cast<int>(rng.Below(3));
    zones[i].countryCode =
        static_cast<std::uint8_t>(rng.Below(kCountryCodes.size()));
    // Zone 1 has weight 1, zone 2 about 0.62, zone 10 about 0.2 and zone 100 about 0.04.
    zoneWeights.push_back(1.0 / std::pow(i + 1.0, 0.7));
  }
  std::vector<int> regionsPerZone = Distribute(perKind, zoneWeights, rng);

  std::vector<RegionPlan*> regions;
  for (int z = 0; z < perKind; ++z) {
    // Regions of a zone are numbered upwards from 10, and one time in four a number is skipped.
    // They only rise, so no number repeats within the zone.
    std::uint32_t number = 10;
    for (int r = 0; r < regionsPerZone[z]; ++r) {
      RegionPlan region;
      region.number = number;
      region.nodes = 1 + static_cast<int>(rng.Below(2));
      number += 1 + (rng.Below(4) == 0 ? 1 : 0);
      zones[z].regions.push_back(region);
    }
  }
  // The pointers are collected in a second pass because push_back may move the elements of a
  // vector. From here on no zone may gain or lose a region.
  for (ZonePlan& zone : zones) {
    for (RegionPlan& region : zone.regions) regions.push_back(&region);
  }

  std::vector<double> regionWeights;
  for (std::size_t i = 0; i < regions.size(); ++i) {
    regionWeights.push_back(rng.LogNormal(0.8));
  }
  std::vector<int> hostsPerRegion = Distribute(perKind, regionWeights, rng);
  std::vector<HostPlan*> hosts;
  for (ZonePlan& zone : zones) {
    // Net numbers rise through the zone, region by region.
    std::uint32_t net = 100 + rng.Below(50);
    for (RegionPlan& region : zone.regions) {
      // Finds the region's place by its address, which matches the order of regionWeights and
      // hostsPerRegion.
      std::size_t index = static_cast<std::size_t>(
          std::find(regions.begin(), regions.end(), &region) - regions.begin());
      for (int h = 0; h < hostsPerRegion[index]; ++h) {
        HostPlan host;
        host.net = net;
        // Rises by 1 to 25, so a net number occurs once in its zone, even across regions. With
        // 1000 hosts in a single zone the last number is at most 149 + 999 * 25 = 25124, which
        // fits an address.
        net += 1 + rng.Below(25);
        host.city = static_cast<std::uint16_t>(rng.Below(kCities.size()));
        // 200 to 999, so the area code fills the three digits that PutPhone gives it.
        host.area = static_cast<std::uint16_t>(200 + rng.Below(800));
        region.hosts.push_back(host);
      }
    }
  }
  // A pass of its own, as with the regions: the host vectors were still growing in the loop above.
  for (ZonePlan& zone : zones) {
    for (RegionPlan& region : zone.regions) {
      for (HostPlan& host : region.hosts) hosts.push_back(&host);
    }
  }

  std::vector<double> hostWeights;
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    hostWeights.push_back(rng.LogNormal(0.7));
  }
  std::vector<int> hubsPerHost = Distribute(perKind, hostWeights, rng);
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    HostPlan& host = *hosts[i];
    // A net has either a bulk weight of its own or hubs with weights, never both. GenerateNodelist
    // sums the two kinds together, and so counts no share twice.
    if (hubsPerHost[i] == 0) {
      host.bulkWeight = rng.LogNormal(0.5);
    } else {
      host.directNodes = 1 + static_cast<int>(rng.Below(4));
      for (int h = 0; h < hubsPerHost[i]; ++h) {
        host.hubWeights.push_back(rng.LogNormal(0.5));
      }
    }
  }
  return zones;
}

// ---------------------------------------------------------------------------
// Line writers.

struct NetContext {
  // Where the writer is in the tree. GenerateNodelist changes one object as it goes down, and the
  // line writers take the city, the area code and the country code from it.
  std::uint32_t zone = 0;
  std::uint32_t net = 0;
  std::uint16_t city = 0;
  std::uint16_t area = 0;
  std::uint8_t countryCode = 0;
};

// Five shapes of name out of 20 draws: 4 have three parts, such as Silver_Harbour_BBS, 8 are noun
// and suffix, 3 start with "The_", 3 are adjective and noun, and 2 are a first name's noun.
char* PutSystemName(char* p, Rng& rng) {
  std::uint32_t form = rng.Below(20);
  if (form < 4) {
    p = Put(p, Pick(rng, kAdjectives));
    p = PutChar(p, '_');
    p = Put(p, Pick(rng, kNouns));
    p = PutChar(p, '_');
    p = Put(p, Pick(rng, kSuffixes));
  } else if (form < 12) {
    p = Put(p, Pick(rng, kNouns));
    p = PutChar(p, '_');
    p = Put(p, Pick(rng, kSuffixes));
  } else if (form < 15) {
    p = Put(p, "The_");
    p = Put(p, Pick(rng, kAdjectives));
    p = PutChar(p, '_');
    p = Put(p, Pick(rng, kNouns));
  } else if (form < 18) {
    p = Put(p, Pick(rng, kAdjectives));
    p = PutChar(p, '_');
    p = Put(p, Pick(rng, kNouns));
  } else {
    p = Put(p, Pick(rng, kFirstNames));
    p = Put(p, "'s_");
    p = Put(p, Pick(rng, kNouns));
  }
  return p;
}

char* PutSysop(char* p, Rng& rng) {
  p = Put(p, Pick(rng, kFirstNames));
  p = PutChar(p, '_');
  return Put(p, Pick(rng, kLastNames));
}

// In 85 of 100 cases this is the host's city or one of the next two in kCities, wrapping at the
// end: a net in Bremen, entry 0, gets Bremen, Hamburg or Oldenburg. Otherwise it can be any city.
char* PutCity(char* p, const NetContext& ctx, Rng& rng) {
  // Most nodes of a net are near its host's city.
  std::uint32_t city = rng.PerMille(850)
                           ? (ctx.city + rng.Below(3)) % kCities.size()
                           : rng.Below(kCities.size());
  return Put(p, kCities[city]);
}

// Country, area, three digits and four, as in 49-230-123-4567. The seven local digits come from
// one draw: 1234567 / 10000 is 123 and the remainder 4567, both padded with zeros.
char* PutPhone(char* p, const NetContext& ctx, Rng& rng) {
  p = Put(p, kCountryCodes[ctx.countryCode]);
  p = PutChar(p, '-');
  p = PutDigits(p, ctx.area, 3);
  p = PutChar(p, '-');
  std::uint32_t digits = rng.Below(10000000);
  p = PutDigits(p, digits / 10000, 3);
  p = PutChar(p, '-');
  return PutDigits(p, digits % 10000, 4);
}

// A prefix, a word, a digit in three of ten cases and a domain, for example
// INA:bbs.raven7.example.org. The prefix can be empty, and then the name starts with the word.
char* PutIna(char* p, Rng& rng) {
  p = Put(p, "INA:");
  p = Put(p, Pick(rng, kInaPrefixes));
  p = Put(p, Pick(rng, kHostWords));
  if (rng.PerMille(300)) p = PutChar(p, static_cast<char>('1' + rng.Below(9)));
  return Put(p, Pick(rng, kInaDomains));
}

// Phone, baud rate and flags of a system; `pvt` for Pvt lines.
char* PutConnection(char* p, const NetContext& ctx, bool pvt, Rng& rng) {
  if (pvt) {
    p = Put(p,
            rng.PerMille(700) ? "-Unpublished-,300," : "-Unpublished-,9600,");
    p = Put(p, rng.PerMille(600) ? "MO,IBN" : "MO");
    return p;
  }
  // 56 of 100 systems have no telephone number and carry IBN; the rest are dial-up lines with a
  // number, a baud rate and modem flags.
  if (rng.PerMille(560)) {
    // An internet-only system of today.
    p = Put(p, "-Unpublished-,300");
    if (rng.PerMille(800)) p = Put(p, ",CM");
    if (rng.PerMille(350)) p = Put(p, rng.PerMille(500) ? ",XA" : ",XX");
    if (rng.PerMille(450)) {
      p = PutChar(p, ',');
      p = PutIna(p, rng);
    }
    p = Put(p, ",IBN");
    if (rng.PerMille(150)) p = Put(p, Pick(rng, kExtraFlags));
    return p;
  }
  // A dial-up system.
  p = PutPhone(p, ctx, rng);
  // Out of 20 draws 11 give 9600, 5 give 33600, 2 give 2400 and 2 give 14400.
  std::uint32_t baud = rng.Below(20);
  p = Put(p, baud < 11   ? ",9600"
             : baud < 16 ? ",33600"
             : baud < 18 ? ",2400"
                         : ",14400");
  if (rng.PerMille(500)) p = Put(p, ",CM");
  // The comma at the end is for the modem flags, which follow on every dial-up line.
  p = Put(p, rng.PerMille(750) ? ",XA," : ",XX,");
  p = Put(p, Pick(rng, kModemFlags));
  if (rng.PerMille(150)) {
    p = Put(p, ",IBN,");
    p = PutIna(p, rng);
  }
  if (rng.PerMille(80)) p = Put(p, ",UFAX");
  return p;
}

enum class NodeKind { kNode, kPvt, kHold, kDown };

constexpr std::uint32_t kMaxNodeNumber = 65535;

// Keeps references to the output, the random stream and the result, so all three must outlive it.
// Each method writes whole lines and updates the matching counters itself.
class ListWriter {
 public:
  ListWriter(Output* out, Rng* rng, GeneratedList* list)
      : out_(*out), rng_(*rng), list_(*list) {}

  // The text goes out as it is and so must start with its own semicolon. It is copied into the
  // buffer at once, and the caller may reuse its storage afterwards.
  void Comment(std::string_view text) {
    char* p = out_.BeginLine();
    p = Put(p, text);
    out_.EndLine(p);
    ++list_.commentLines;
  }

  // Fields in order: keyword, number, name, city, sysop, then telephone number, baud rate and
  // flags from PutConnection. A line could read
  // Hold,12,Silver_Harbour,Bremen,Mia_Moon,-Unpublished-,300,CM,IBN.
  void NodeLine(NodeKind kind, std::uint32_t number, const NetContext& ctx) {
    char* p = out_.BeginLine();
    switch (kind) {
      case NodeKind::kNode:
        // A plain node has no keyword, so its line starts with the comma.
        ++list_.nodeLines;
        break;
      case NodeKind::kPvt:
        p = Put(p, "Pvt");
        ++list_.pvtLines;
        break;
      case NodeKind::kHold:
        p = Put(p, "Hold");
        ++list_.holdLines;
        break;
      case NodeKind::kDown:
        p = Put(p, "Down");
        ++list_.downLines;
        break;
    }
    p = PutChar(p, ',');
    p = PutNumber(p, number);
    p = PutChar(p, ',');
    p = PutSystemName(p, rng_);
    p = PutChar(p, ',');
    p = PutCity(p, ctx, rng_);
    p = PutChar(p, ',');
    p = PutSysop(p, rng_);
    p = PutChar(p, ',');
    p = PutConnection(p, ctx, kind == NodeKind::kPvt, rng_);
    out_.EndLine(p);
    ++list_.dataLines;
    // Only node lines count towards the maximum; header numbers do not pass through here.
    list_.maxNodeNumber = std::max(list_.maxNodeNumber, number);
  }

  NodeKind RandomKind() {
    // Of 1000 draws 20 are Pvt, 15 Hold and 25 Down, which leaves 940 plain nodes.
    std::uint32_t x = rng_.Below(1000);
    return x < 20   ? NodeKind::kPvt
           : x < 35 ? NodeKind::kHold
           : x < 60 ? NodeKind::kDown
                    : NodeKind::kNode;
  }

  // The next node number after `number`: mostly the next one, sometimes a
  // gap where a node left.
  // Numbers stay within the 16 bits of an address: a stretch that would
  // pass 65535 (only nets of tens of thousands of nodes, at 1 GB) starts
  // again at `restart`, so such a net lists some numbers twice.
  std::uint32_t NextNumber(std::uint32_t number, std::uint32_t restart = 1) {
    // Adds 1 in 85 of 100 cases, 2 in 10, and 3 to 6 in the remaining 5. Only the last case takes
    // a second draw.
    std::uint32_t x = rng_.Below(100);
    number += x < 85 ? 1 : x < 95 ? 2 : 3 + rng_.Below(4);
    return number > kMaxNodeNumber ? restart : number;
  }

  // A header line: keyword, number, name, coordinator's system.
  void HeaderLine(std::string_view keyword, std::uint32_t number,
                  const NetContext& ctx, std::string_view name1,
                  std::string_view name2, std::uint32_t nameNumber) {
    // The name is built from up to three parts, and an empty name2 or a nameNumber of 0 leaves out
    // its part together with the underscore: "Net", "" and 240 give Net_240, while "Bremen", "Net"
    // and 0 give Bremen_Net.
    char* p = out_.BeginLine();
    p = Put(p, keyword);
    p = PutChar(p, ',');
    p = PutNumber(p, number);
    p = PutChar(p, ',');
    p = Put(p, name1);
    if (!name2.empty()) {
      p = PutChar(p, '_');
      p = Put(p, name2);
    }
    if (nameNumber != 0) {
      p = PutChar(p, '_');
      p = PutNumber(p, nameNumber);
    }
    p = PutChar(p, ',');
    // A header names the city of the context itself; only node lines stray to other cities.
    p = Put(p, kCities[ctx.city]);
    p = PutChar(p, ',');
    p = PutSysop(p, rng_);
    p = PutChar(p, ',');
    p = PutConnection(p, ctx, false, rng_);
    out_.EndLine(p);
    // Counted as a data line only. How many headers of each kind there are follows from the
    // vectors that GenerateNodelist fills.
    ++list_.dataLines;
  }

  // A comment now and then among the node lines.
  void MaybeComment() {
    // Takes a draw on every call, though it writes a line for only one in 600 on average.
    if (rng_.Below(600) == 0) Comment(Pick(rng_, kInsideComments));
  }

 private:
  Output& out_;
  Rng& rng_;
  GeneratedList& list_;
};

constexpr std::array<std::string_view, 12> kMonths = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

std::string FirstLine(int day) {
  // 2025: day 3 is a Friday, and every seventh day after it.
  int month = 0;
  // Takes off whole months until the day fits: day 45 minus the 31 of January is February 14. The
  // day must be 1 to 365, or the loop would run past December.
  int dayOfMonth = day;
  while (dayOfMonth > kMonthDays[month]) dayOfMonth -= kMonthDays[month++];
  char text[128];
  // The five zeros at the end hold the place of the checksum, which GenerateNodelist writes over
  // them once the list is complete. They must stay the last five characters, because their offset
  // is counted back from the end of the line.
  std::snprintf(text, sizeof text,
                ";A FidoNet Nodelist for Friday, %s %d, 2025 -- Day number "
                "%03d : 00000",
                std::string(kMonths[month]).c_str(), dayOfMonth, day);
  return text;
}

}  // namespace

// ---------------------------------------------------------------------------

FileSink::FileSink(const std::string& path) : path_(path) {
  // An existing file is emptied. On failure the constructor throws, so an object that exists
  // starts with an open descriptor.
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd_ < 0) {
    throw std::runtime_error("cannot create " + path + ": " +
                             std::strerror(errno));
  }
}

FileSink::~FileSink() {
  // An error from close is lost here, since a destructor should not throw; call Close first to
  // learn of it.
  if (fd_ >= 0) ::close(fd_);
}

void FileSink::Write(const char* data, std::size_t size) {
  while (size > 0) {
    // The system may accept fewer bytes than asked or be interrupted by a signal, so this goes on
    // with the rest until nothing is left.
    ssize_t n = ::write(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("cannot write " + path_ + ": " +
                               std::strerror(errno));
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void FileSink::Patch(std::uint64_t offset, const char* data, std::size_t size) {
  // Writes at the given offset without moving the file position, so a later Write still continues
  // at the end. A partial write counts as a failure.
  if (::pwrite(fd_, data, size, static_cast<off_t>(offset)) !=
      static_cast<ssize_t>(size)) {
    throw std::runtime_error("cannot write " + path_ + ": " +
                             std::strerror(errno));
  }
}

void FileSink::Close() {
  // The member is cleared before the call to close, so the descriptor is not closed a second time
  // by the destructor, even when this throws. A second Close does nothing.
  int fd = fd_;
  fd_ = -1;
  if (fd >= 0 && ::close(fd) != 0) {
    throw std::runtime_error("cannot close " + path_ + ": " +
                             std::strerror(errno));
  }
}

// The size is a goal, not a limit: all headers and at least one node for each stretch are written
// however small it is, and a stretch ends on a whole line. An exception from the sink passes
// through and leaves a partial list behind.
GeneratedList GenerateNodelist(const GeneratorOptions& options,
                               ByteSink* sink) {
  const std::uint64_t size = options.size;
  int perKind = options.headersPerKind;
  if (perKind <= 0) {
    // One header of each kind for every 16 KiB: a list of 1 MiB gets 64, and anything up to 160
    // KiB gets the minimum of 10.
    perKind = static_cast<int>(
        std::clamp<std::uint64_t>(size / (16 * 1024), 10, kRoutesPerKind));
  }
  perKind = std::clamp(perKind, 1, kRoutesPerKind);

  Rng rng(options.seed);
  GeneratedList list;
  // Gives days 3 to 360 in steps of seven, all Fridays by the calendar that FirstLine uses.
  list.dayNumber = 3 + 7 * static_cast<int>(rng.Below(52));
  // Room for any int, so that no host's range analysis sees a cut.
  char name[32];
  std::snprintf(name, sizeof name, "NODELIST.%03d", list.dayNumber);
  list.fileName = name;

  std::vector<ZonePlan> plan = MakePlan(perKind, rng);

  Output out(sink);
  ListWriter writer(&out, &rng, &list);

  // The header comment block.
  const std::string first = FirstLine(list.dayNumber);
  // The first line starts at byte 0 of the output, so a position in this string is also its offset
  // in the sink.
  const std::uint64_t crcOffset = first.size() - 5;
  writer.Comment(first);
  // Started after the first line has ended, so that line and its CR LF are not covered. Otherwise
  // the checksum would depend on its own digits.
  out.StartCrc();
  char text[160];
  writer.Comment(";A");
  writer.Comment(
      ";A A synthetic nodelist made by the NETSIFT benchmark generator.");
  std::snprintf(text, sizeof text,
                ";A Seed %llu, target size %llu bytes, %d zones, regions, "
                "hosts and hubs.",
                static_cast<unsigned long long>(options.seed),
                static_cast<unsigned long long>(size), perKind);
  writer.Comment(text);
  writer.Comment(";A");
  writer.Comment(
      ";A  .. Every name, place, telephone number and address in this list is");
  writer.Comment(";A     made up; any likeness to a real system is chance.");
  writer.Comment(";A");
  writer.Comment(
      ";A  .. The list has the shape of a weekly FidoNet world list: zones,");
  writer.Comment(
      ";A     regions, nets and hubs with their node, Pvt, Hold and Down "
      "lines.");
  writer.Comment(";A");
  writer.Comment(";S");
  writer.Comment(";S                      +-------------------------------+");
  writer.Comment(";S                      |   BENCHMARK DATA : NOT FOR USE |");
  writer.Comment(";S                      +-------------------------------+");
  writer.Comment(";S");
  writer.Comment(
      ";S  Flags used in this list: CM, MO, XA, XX, V22, V32B, V32T, V34,");
  writer.Comment(
      ";S  V42B, HST, H16, VFC, IBN, IFC, ITN, IVM, INA, PING, TRACE, IMI, U");
  writer.Comment(";S");

  // Every line that is not a bulk node line counts as "small": its bytes are
  // estimated ahead so that the bulk stretches can share what is left.
  std::uint64_t smallLinesLeft = 0;
  double bulkWeightLeft = 0;
  for (const ZonePlan& zone : plan) {
    // The 4 are the three comment lines around the zone's title and the Zone header. These sums
    // must agree with the smallLine calls further down; if a line is added there, it has to be
    // counted here too, or the size estimate drifts.
    smallLinesLeft += 4 + static_cast<std::uint64_t>(zone.nodes);
    for (const RegionPlan& region : zone.regions) {
      smallLinesLeft += 1 + static_cast<std::uint64_t>(region.nodes);
      for (const HostPlan& host : region.hosts) {
        // The Host header, its direct nodes and one header for each hub.
        smallLinesLeft += 1 + static_cast<std::uint64_t>(host.directNodes) +
                          host.hubWeights.size();
        bulkWeightLeft += host.bulkWeight;
        for (double w : host.hubWeights) bulkWeightLeft += w;
      }
    }
  }
  std::uint64_t smallBytes = 0;
  std::uint64_t smallLines = 0;
  // Runs one write and learns from it: the growth in Position goes into the average that
  // bulkStretch uses to foresee the small lines still to come.
  auto smallLine = [&](auto&& write) {
    std::uint64_t before = out.Position();
    write();
    smallBytes += out.Position() - before;
    ++smallLines;
    if (smallLinesLeft > 0) --smallLinesLeft;
  };
  // Kept back from the bulk lines for the end of the file: the closing comment takes 16 bytes with
  // its CR LF and the last byte one more, and the rest can go to filler.
  constexpr std::uint64_t kTailReserve = 48;
  // The highest node number of the current net, for the next hub number.
  std::uint32_t highest = 0;
  // Gives each stretch its share of the bytes still free. With 10000 free and weight 1 of a
  // remaining 4 it gets 2500; the next, with 1 of 3, gets 2500 of the 7500 left. As this is worked
  // out afresh each time, a stretch that ran over is made up for by the later ones.
  auto bulkStretch = [&](double weight, std::uint32_t number,
                         const NetContext& ctx) {
    // Until 50 small lines have been measured the average is too shaky, so 80 bytes are assumed.
    const double averageSmall =
        smallLines >= 50 ? static_cast<double>(smallBytes) / smallLines : 80.0;
    const double smallAhead =
        averageSmall * static_cast<double>(smallLinesLeft);
    const double left = static_cast<double>(size) - kTailReserve -
                        static_cast<double>(out.Position()) - smallAhead;
    const double share = bulkWeightLeft > 0 ? weight / bulkWeightLeft : 1.0;
    // Taken off only after the share is known, so that the last stretch gets about all of what is
    // left. Rounding could push that share just above 1, hence the cap below.
    bulkWeightLeft -= weight;
    // When nothing is left the budget is 0. The test also keeps a negative value away from the
    // conversion to an unsigned type, which would be undefined.
    const std::uint64_t budget =
        left > 0 ? static_cast<std::uint64_t>(left * std::min(share, 1.0)) : 0;
    const std::uint64_t end = out.Position() + budget;
    // At least one node: the first node number below a hub is used by the
    // configurations as a near miss.
    const std::uint32_t first = number;
    do {
      writer.NodeLine(writer.RandomKind(), number, ctx);
      highest = std::max(highest, number);
      // Starts again at the first number of this stretch and not at 1, so nodes below a hub keep
      // numbers above it.
      number = writer.NextNumber(number, first);
      writer.MaybeComment();
    } while (out.Position() < end);
  };

  for (const ZonePlan& zone : plan) {
    NetContext ctx;
    ctx.zone = zone.number;
    ctx.net = zone.number;
    ctx.countryCode = zone.countryCode;
    ctx.city = static_cast<std::uint16_t>(zone.number % kCities.size());
    // 100 to 999, again three digits.
    ctx.area = static_cast<std::uint16_t>(100 + zone.number % 900);
    // Zone 2 is Europe; zone 7 has no entry and becomes kAdjectives[7] with "Net" after it,
    // Rusty_Net.
    std::string_view zoneName =
        zone.number <= kZoneNames.size()
            ? kZoneNames[zone.number - 1]
            : kAdjectives[zone.number % kAdjectives.size()];
    smallLine([&] { writer.Comment(";S"); });
    smallLine([&] {
      char* p = text;
      p = Put(p, ";S  Zone ");
      p = PutNumber(p, zone.number);
      p = Put(p, ": ");
      p = Put(p, zoneName);
      p = Put(p, zone.number <= kZoneNames.size() ? "" : "_Net");
      writer.Comment(
          std::string_view(text, static_cast<std::size_t>(p - text)));
    });
    smallLine([&] { writer.Comment(";S"); });
    smallLine([&] {
      writer.HeaderLine("Zone", zone.number, ctx, zoneName,
                        zone.number <= kZoneNames.size() ? "" : "Net", 0);
    });
    list.zones.push_back({zone.number});
    // Numbering starts at 1 below each zone, region and host, because RouteMaker addresses their
    // coordinators as node 1.
    std::uint32_t number = 1;
    for (int i = 0; i < zone.nodes; ++i) {
      smallLine([&] { writer.NodeLine(NodeKind::kNode, number, ctx); });
      number = writer.NextNumber(number);
    }
    for (const RegionPlan& region : zone.regions) {
      ctx.net = region.number;
      smallLine([&] {
        writer.HeaderLine("Region", region.number, ctx, kCities[ctx.city],
                          kRegionWords[region.number % kRegionWords.size()], 0);
      });
      list.regions.push_back({zone.number, region.number});
      number = 1;
      for (int i = 0; i < region.nodes; ++i) {
        smallLine([&] { writer.NodeLine(NodeKind::kNode, number, ctx); });
        number = writer.NextNumber(number);
      }
      for (const HostPlan& host : region.hosts) {
        ctx.net = host.net;
        ctx.city = host.city;
        ctx.area = host.area;
        smallLine([&] {
          // Nets whose number is divisible by 3 are called after it, such as Net_240; the others
          // after their city.
          if (host.net % 3 == 0) {
            writer.HeaderLine("Host", host.net, ctx, "Net", "", host.net);
          } else {
            writer.HeaderLine("Host", host.net, ctx, kCities[host.city], "Net",
                              0);
          }
        });
        list.hosts.push_back({zone.number, host.net});
        number = 1;
        // Without hubs the whole net is one stretch from node 1, and nothing below this block
        // applies to it.
        if (host.hubWeights.empty()) {
          bulkStretch(host.bulkWeight, number, ctx);
          continue;
        }
        // Must be cleared for each net with hubs, or the numbers of an earlier net would push up
        // the first hub here.
        highest = 0;
        for (int i = 0; i < host.directNodes; ++i) {
          smallLine([&] { writer.NodeLine(NodeKind::kNode, number, ctx); });
          highest = number;
          number = writer.NextNumber(number);
        }
        std::vector<std::uint32_t> netHubs;
        for (double weight : host.hubWeights) {
          // Hubs take the next round number above every node so far: 100,
          // 200, ... (1000s past 9999). In a net that has run out of
          // numbers, the lowest hundred that is not a hub yet.
          std::uint32_t step = highest >= 10000 ? 1000 : 100;
          // Rounds up to a multiple strictly above `highest`: 87 gives 100, 100 gives 200, and
          // 12345 with the step of 1000 gives 13000.
          std::uint32_t hub = (highest / step + 1) * step;
          // The number after the hub has to fit as well, since the first node below it gets hub +
          // 1.
          if (hub + 1 > kMaxNodeNumber) {
            hub = 100;
            while (std::find(netHubs.begin(), netHubs.end(), hub) !=
                   netHubs.end()) {
              hub += 100;
            }
          }
          netHubs.push_back(hub);
          smallLine([&] {
            if (rng.PerMille(500)) {
              writer.HeaderLine("Hub", hub, ctx, "Hub", "", hub);
            } else {
              // The noun follows from the hub number without a draw: hub 200 takes entry 2 and
              // becomes Lighthouse_Hub.
              writer.HeaderLine("Hub", hub, ctx,
                                kNouns[hub / 100 % kNouns.size()], "Hub", 0);
            }
          });
          // hub + 1 is recorded because the stretch that follows starts with exactly that node, a
          // number next to a hub that is not one.
          list.hubs.push_back({zone.number, host.net, hub, hub + 1});
          bulkStretch(weight, hub + 1, ctx);
        }
      }
    }
  }

  // The end: comment lines that bring the file to its size, then byte 26.
  const std::uint64_t target = size > 0 ? size - 1 : 0;
  writer.Comment(";S End of list");
  // Five bytes make the shortest filler line, three characters and CR LF. With 82 bytes missing, a
  // full line of 80 would leave 2, so the body shrinks from 78 to 73 and the 7 left over make the
  // next line.
  while (out.Position() + 5 <= target) {
    std::uint64_t left = target - out.Position();  // CR LF included
    std::uint64_t body = std::min<std::uint64_t>(left - 2, 78);
    // Never leave a rest too short for a line of its own.
    if (left - (body + 2) > 0 && left - (body + 2) < 5) body -= 5;
    char* p = out.BeginLine();
    *p++ = ';';
    for (std::uint64_t i = 1; i < body; ++i) *p++ = i == 1 ? 'S' : ' ';
    out.EndLine(p);
    ++list.commentLines;
  }
  // Must come before the last byte is added, which the checksum leaves out. It also brings the
  // checksum up to date, so crc() is read only after it.
  out.StopCrc();
  out.PutRaw('\x1A');
  out.Flush();

  list.crc = out.crc();
  char digits[16];
  // A 16-bit value has at most five digits and is padded to five, so the patch covers the zeros
  // exactly and the length of the file stays the same.
  std::snprintf(digits, sizeof digits, "%05u", static_cast<unsigned>(list.crc));
  sink->Patch(crcOffset, digits, 5);
  list.bytes = out.Position();
  list.lines = out.lines();
  return list;
}

// ---------------------------------------------------------------------------
// Configurations.

std::string_view RouteSetName(RouteSet set) {
  // There is no default case, so compilers that check switches over enums can point here when a
  // set is added. The text after the switch serves only values outside the enum.
  switch (set) {
    case RouteSet::kFull:
      return "full";
    case RouteSet::kNone:
      return "none";
    case RouteSet::kR10:
      return "r10";
    case RouteSet::kR1000:
      return "r1000";
  }
  return "?";
}

namespace {

// One line of the configuration, its three texts joined by commas in this order.
struct Route {
  std::string keyword;
  std::string target;
  std::string via;
};

// Zone 2, net 240 and node 1 become 2:240/1.
std::string Address(std::uint32_t zone, std::uint32_t net, std::uint32_t node) {
  return std::to_string(zone) + ":" + std::to_string(net) + "/" +
         std::to_string(node);
}

// Picks `count` distinct indices of [0, n) in random order.
std::vector<std::size_t> Sample(std::size_t n, std::size_t count, Rng& rng) {
  std::vector<std::size_t> all(n);
  for (std::size_t i = 0; i < n; ++i) all[i] = i;
  // Asking for more than there are gives all of them, and n = 0 gives an empty result.
  count = std::min(count, n);
  for (std::size_t i = 0; i < count; ++i) {
    // Swaps a random one of the entries not yet fixed into place i. Stopping after `count` steps
    // leaves a random choice at the front, which the resize then keeps.
    std::size_t j = i + rng.Below(static_cast<std::uint32_t>(n - i));
    std::swap(all[i], all[j]);
  }
  all.resize(count);
  return all;
}

// Copies the header keys into sets, so that asking whether an invented target exists is quick. The
// list and the random stream are held by reference and must outlive the object.
class RouteMaker {
 public:
  RouteMaker(const GeneratedList& list, Rng* rng) : list_(list), rng_(*rng) {
    for (const ZoneKey& z : list.zones) zones_.insert(z.zone);
    for (const NetKey& r : list.regions) regions_.insert({r.zone, r.net});
    for (const NetKey& h : list.hosts) hosts_.insert({h.zone, h.net});
    for (const HubKey& h : list.hubs) hubs_.insert({h.zone, h.net, h.hub});
  }

  // Routes through the coordinator of the target: node 1 of the zone,
  // region or net (which every generated stretch has), or the hub itself.
  Route Zone(const ZoneKey& z) const {
    // The zone's own nodes are listed under a net with the zone's number, so zone 2 is reached
    // through 2:2/1.
    return {"zoneroute", std::to_string(z.zone), Address(z.zone, z.zone, 1)};
  }
  Route Region(const NetKey& r) const {
    return {"regioroute", std::to_string(r.zone) + ":" + std::to_string(r.net),
            Address(r.zone, r.net, 1)};
  }
  Route Host(const NetKey& h) const {
    return {"hostroute", std::to_string(h.zone) + ":" + std::to_string(h.net),
            Address(h.zone, h.net, 1)};
  }
  Route Hub(const HubKey& h) const {
    return {"hubroute", Address(h.zone, h.net, h.hub),
            Address(h.zone, h.net, h.hub)};
  }

  // Targets that never occur as a header of their kind. Many are near
  // misses: a zone that exists with a net that is not a region (or not a
  // host), a hub number that is a plain node of an existing net.
  Route MissingZone() {
    for (;;) {
      std::uint32_t z = 1 + rng_.Below(32767);
      // Tries again until the zone neither occurs nor was handed out before. The letter in front
      // keeps the four kinds apart in the one set of used targets. An existing zone fails the
      // first test and is not recorded as used.
      if (!zones_.count(z) && used_.insert("z" + std::to_string(z)).second) {
        return {"zoneroute", std::to_string(z), Address(z, z, 1)};
      }
    }
  }
  Route MissingRegion() {
    for (;;) {
      std::uint32_t z, n;
      std::uint32_t form = rng_.Below(3);
      // Three sorts of miss: the net of an existing host asked for as a region, an existing zone
      // with a random net, and a random zone. When the list needed for a sort is empty, the last
      // one is used.
      if (form == 0 && !list_.hosts.empty()) {
        const NetKey& h = list_.hosts[rng_.Below(list_.hosts.size())];
        z = h.zone;
        n = h.net;
      } else if (form == 1 && !list_.zones.empty()) {
        z = list_.zones[rng_.Below(list_.zones.size())].zone;
        n = 10 + rng_.Below(5000);
      } else {
        z = 1 + rng_.Below(32767);
        n = 10 + rng_.Below(90);
      }
      if (!regions_.count({z, n}) &&
          used_.insert("r" + Address(z, n, 0)).second) {
        return {"regioroute", std::to_string(z) + ":" + std::to_string(n),
                Address(z, n, 1)};
      }
    }
  }
  Route MissingHost() {
    for (;;) {
      std::uint32_t z, n;
      std::uint32_t form = rng_.Below(3);
      // The mirror image of MissingRegion: an existing region's number is asked for as a host.
      // Should a host have that very number in the zone, the check below rejects it and the loop
      // draws again.
      if (form == 0 && !list_.regions.empty()) {
        const NetKey& r = list_.regions[rng_.Below(list_.regions.size())];
        z = r.zone;
        n = r.net;
      } else if (form == 1 && !list_.zones.empty()) {
        z = list_.zones[rng_.Below(list_.zones.size())].zone;
        n = 100 + rng_.Below(30000);
      } else {
        z = 1 + rng_.Below(32767);
        n = 100 + rng_.Below(9900);
      }
      if (!hosts_.count({z, n}) &&
          used_.insert("h" + Address(z, n, 0)).second) {
        return {"hostroute", std::to_string(z) + ":" + std::to_string(n),
                Address(z, n, 1)};
      }
    }
  }
  Route MissingHub() {
    for (;;) {
      std::uint32_t z, n, h;
      std::uint32_t form = rng_.Below(3);
      if (form == 0 && !list_.hubs.empty()) {
        const HubKey& k = list_.hubs[rng_.Below(list_.hubs.size())];
        z = k.zone;
        n = k.net;
        h = k.firstNode;  // a node line, not a Hub line
      } else if (form == 1 && !list_.hosts.empty()) {
        const NetKey& k = list_.hosts[rng_.Below(list_.hosts.size())];
        z = k.zone;
        n = k.net;
        // Ends in 50 and lies between 150 and 30050, so it can never equal a generated hub number,
        // which is a multiple of 100.
        h = 100 * (1 + rng_.Below(300)) + 50;
      } else {
        z = 1 + rng_.Below(32767);
        n = 100 + rng_.Below(9900);
        // Looks like a real hub number, a multiple of 100 up to 5000, but in a random zone and
        // net.
        h = 100 * (1 + rng_.Below(50));
      }
      if (!hubs_.count({z, n, h}) &&
          used_.insert("u" + Address(z, n, h)).second) {
        // Goes through node 1 of the net, whereas the route of an existing hub goes through the
        // hub itself.
        return {"hubroute", Address(z, n, h), Address(z, n, 1)};
      }
    }
  }

 private:
  const GeneratedList& list_;
  Rng& rng_;
  std::set<std::uint32_t> zones_;
  std::set<std::pair<std::uint32_t, std::uint32_t>> regions_;
  std::set<std::pair<std::uint32_t, std::uint32_t>> hosts_;
  std::set<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> hubs_;
  // Targets already given out as missing, so that none is repeated within one set of routes.
  std::set<std::string> used_;
};

// `present` routes of targets that occur, then missing ones up to `total`,
// shuffled together.
template <typename Key, typename Present, typename Missing>
std::vector<Route> Mix(const std::vector<Key>& keys, std::size_t present,
                       std::size_t total, Present makePresent,
                       Missing makeMissing, Rng& rng) {
  std::vector<Route> routes;
  // When there are fewer keys than `present`, all of them are used and the loop after this makes
  // up the number with missing ones.
  for (std::size_t i : Sample(keys.size(), present, rng)) {
    routes.push_back(makePresent(keys[i]));
  }
  while (routes.size() < total) routes.push_back(makeMissing());
  // Shuffles from the back, each place receiving a random one of the entries up to it; otherwise
  // all targets that occur would stand at the front.
  for (std::size_t i = routes.size(); i > 1; --i) {
    std::swap(routes[i - 1], routes[rng.Below(static_cast<std::uint32_t>(i))]);
  }
  return routes;
}

}  // namespace

namespace {

// The routes of one set, one vector for each kind (zone, region, host, hub).
using RoutesByKind = std::array<std::vector<Route>, 4>;

RoutesByKind MakeRoutes(const GeneratedList& list, RouteSet set,
                        std::uint64_t seed) {
  // A stream apart from the one that made the list, so a configuration can be made again from the
  // same list, set and seed. The numeric value of the set goes into it: reordering the enumerators
  // would change the routes.
  Rng rng(seed * 0x100000001B3ull + 17 + static_cast<std::uint64_t>(set));
  RouteMaker maker(list, &rng);
  auto zone = [&](const ZoneKey& k) { return maker.Zone(k); };
  auto region = [&](const NetKey& k) { return maker.Region(k); };
  auto host = [&](const NetKey& k) { return maker.Host(k); };
  auto hub = [&](const HubKey& k) { return maker.Hub(k); };
  auto noZone = [&] { return maker.MissingZone(); };
  auto noRegion = [&] { return maker.MissingRegion(); };
  auto noHost = [&] { return maker.MissingHost(); };
  auto noHub = [&] { return maker.MissingHub(); };
  RoutesByKind routes;
  switch (set) {
    case RouteSet::kFull:
      // In list order, as an operator would write them.
      for (const ZoneKey& k : list.zones) routes[0].push_back(maker.Zone(k));
      for (const NetKey& k : list.regions) routes[1].push_back(maker.Region(k));
      for (const NetKey& k : list.hosts) routes[2].push_back(maker.Host(k));
      for (const HubKey& k : list.hubs) routes[3].push_back(maker.Hub(k));
      break;
    case RouteSet::kNone:
      // Asks for no existing target, so Mix calls only the generators of missing ones.
      routes[0] = Mix(list.zones, 0, kRoutesPerKind, zone, noZone, rng);
      routes[1] = Mix(list.regions, 0, kRoutesPerKind, region, noRegion, rng);
      routes[2] = Mix(list.hosts, 0, kRoutesPerKind, host, noHost, rng);
      routes[3] = Mix(list.hubs, 0, kRoutesPerKind, hub, noHub, rng);
      break;
    case RouteSet::kR10:
      routes[0] = Mix(list.zones, 10, 10, zone, noZone, rng);
      routes[1] = Mix(list.regions, 10, 10, region, noRegion, rng);
      routes[2] = Mix(list.hosts, 10, 10, host, noHost, rng);
      routes[3] = Mix(list.hubs, 10, 10, hub, noHub, rng);
      break;
    case RouteSet::kR1000: {
      // The very routes of r10, hidden among 990 of each kind whose targets
      // do not occur: both write the same route file, so the two differ only
      // in the size of the tables that every header is looked up in.
      routes = MakeRoutes(list, RouteSet::kR10, seed);
      // The four lambdas have different types; wrapping them lets one loop run over the kinds, in
      // the order zone, region, host, hub that RoutesByKind fixes. They use this call's maker, not
      // the one that made the r10 routes, but if the list has ten headers of each kind the two
      // cannot give the same target.
      std::function<Route()> missing[4] = {noZone, noRegion, noHost, noHub};
      for (int kind = 0; kind < 4; ++kind) {
        std::vector<Route>& r = routes[static_cast<std::size_t>(kind)];
        while (r.size() < kRoutesPerKind) r.push_back(missing[kind]());
        // Spreads the ten routes among the new ones, which were all appended behind them.
        for (std::size_t i = r.size(); i > 1; --i) {
          std::swap(r[i - 1], r[rng.Below(static_cast<std::uint32_t>(i))]);
        }
      }
      break;
    }
  }
  return routes;
}

const char* SetComment(RouteSet set) {
  switch (set) {
    case RouteSet::kFull:
      return "; one route for every Zone, Region, Host and Hub line\r\n";
    case RouteSet::kNone:
      return "; 1000 routes of each kind, none of whose targets occurs\r\n";
    case RouteSet::kR10:
      return "; 10 routes of each kind, all targets occur\r\n";
    case RouteSet::kR1000:
      break;
  }
  return "; 1000 routes of each kind: those of r10 and 990 whose targets do "
         "not occur\r\n";
}

}  // namespace

// Writes two comment lines, the nodelist and output lines, and then the routes by kind. The
// directory and file names go in unchanged, so they must contain no comma or line break.
std::string MakeConfiguration(const GeneratedList& list, RouteSet set,
                              std::uint64_t seed, std::string_view nodelistDir,
                              std::string_view nodelistName,
                              std::string_view routeFile) {
  std::string text;
  text += "; NETSIFT benchmark configuration \"";
  text += RouteSetName(set);
  text += "\" for ";
  text += list.fileName;
  text += " (made by netsift_generate_nodelist)\r\n";
  text += SetComment(set);
  text += "nodelist,";
  text += nodelistDir;
  text += ",";
  text += nodelistName;
  text += "\r\noutput,";
  text += routeFile;
  text += "\r\n";
  // The routes are a temporary that lives until the loop ends, so the references into it stay
  // valid.
  for (const std::vector<Route>& kind : MakeRoutes(list, set, seed)) {
    for (const Route& r : kind) {
      text += r.keyword + "," + r.target + "," + r.via + "\r\n";
    }
  }
  return text;
}

// Accepts digits and an optional unit in powers of 1024: "64M" is 64 << 20 = 67108864. `*bytes` is
// set only when the result is true.
bool ParseSize(std::string_view text, std::uint64_t* bytes) {
  if (text.empty()) return false;
  std::uint64_t value = 0;
  std::size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Tested before the multiplication, so that ten times the value plus any digit still fits. The
    // largest number accepted is 18446744073709551609.
    if (value > (UINT64_MAX - 9) / 10) return false;
    value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
  }
  // At least one digit is needed, so "K" alone, a sign or a leading space is refused.
  if (i == 0) return false;
  std::string_view suffix = text.substr(i);
  int shift = 0;
  if (suffix.empty() || suffix == "B") {
    shift = 0;
  } else if (suffix == "K" || suffix == "k" || suffix == "KiB") {
    shift = 10;
  } else if (suffix == "M" || suffix == "MiB") {
    shift = 20;
  } else if (suffix == "G" || suffix == "GiB") {
    shift = 30;
  } else if (suffix == "T" || suffix == "TiB") {
    shift = 40;
  } else {
    return false;
  }
  // Refuses a unit that would shift bits out at the top: 16777215T still fits, while 16777216T
  // would be 2 to the power 64.
  if (shift > 0 && value > (UINT64_MAX >> shift)) return false;
  *bytes = value << shift;
  return true;
}

}  // namespace netsift_bench
