#pragma once
// Channel lists the playlist tests share.

#include <QByteArray>

// Three channels: the first with a guide id, a country and a group, the second
// with a logo and no group, the third over https.
inline const QByteArray nimbThreeChannelPlaylist
    = "#EXTM3U\n"
      "#EXTINF:-1 tvg-id=\"one.tr\" tvg-country=\"tr\" group-title=\"News\",One\n"
      "http://127.0.0.1:9/one.m3u8\n"
      "#EXTINF:-1 tvg-logo=\"http://127.0.0.1:9/two.png\",Two\n"
      "http://127.0.0.1:9/two.m3u8\n"
      "#EXTINF:-1 group-title=\"Sports\",Three\n"
      "https://127.0.0.1:9/three.m3u8\n";
