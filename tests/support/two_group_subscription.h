#pragma once

// A subscription of two groups over five proxies, as a loopback server
// serves it to the client: "Main" (select: the url-test group and three
// proxies) and "Fastest" (url-test under its own test URL, all five; the
// stand-in core times out the one named "fail").
inline constexpr const char *kTwoGroupSubscription =
    "mixed-port: 7890\n"
    "proxies:\n"
    "  - {name: Tokyo 01, type: ss, server: jp.example.test, port: 8388}\n"
    "  - {name: Osaka 02, type: vmess, server: jp.example.test, port: 443}\n"
    "  - {name: Seoul 03, type: trojan, server: kr.example.test, port: 443}\n"
    "  - {name: Paris 04, type: vless, server: fr.example.test, port: 443}\n"
    "  - {name: Lima fail, type: hysteria2, server: pe.example.test, port: 443}\n"
    "proxy-groups:\n"
    "  - {name: Main, type: select, proxies: [Fastest, Tokyo 01, Osaka 02, Seoul 03]}\n"
    "  - {name: Fastest, type: url-test, url: 'https://probe.example.test/204',\n"
    "     proxies: [Tokyo 01, Osaka 02, Seoul 03, Paris 04, Lima fail]}\n"
    "rules:\n"
    "  - MATCH,Main\n";
