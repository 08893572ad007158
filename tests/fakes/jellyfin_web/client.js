// The fake server's web client: what the injected script looks for in the
// real one (ApiClient, "jellyfin_credentials", cards, the subtitle dropdown,
// a <video> whose play() follows a PlaybackInfo request with a DeviceProfile).
(function () {
  'use strict';
  var server = location.origin + location.pathname.replace(/\/web\/.*$/, '');
  var token = '0123456789abcdef0123456789abcdef';
  var userId = '5f0e2d1c3b4a59687766554433221100';
  var items = [
    { id: 'a1b2c3d4e5f60718293a4b5c6d7e8f90', name: 'A  Film' },
    { id: 'e0000000000000000000000000000001', name: 'Episode 1' },
    { id: 'c1b2c3d4e5f60718293a4b5c6d7e8f90', name: 'News Live' },
  ];

  window.ApiClient = {
    serverAddress: function () { return server; },
    accessToken: function () { return token; },
    getCurrentUserId: function () { return userId; },
  };
  try {
    localStorage.setItem('jellyfin_credentials', JSON.stringify({
      Servers: [{ Id: 'fakeserver', ManualAddress: server, AccessToken: token, UserId: userId }],
    }));
  } catch (e) { /* storage refused: the page still works */ }

  var subtitles = document.getElementById('subtitles');
  [['-1', 'Off'], ['3', 'English'], ['4', 'Français']].forEach(function (option) {
    var element = document.createElement('option');
    element.value = option[0];
    element.textContent = option[1];
    subtitles.appendChild(element);
  });

  var player = document.getElementById('player');
  function play(item) {
    var body = JSON.stringify({
      UserId: userId, MaxStreamingBitrate: 140000000, StartTimeTicks: 0,
      DeviceProfile: { Name: 'Web client', DirectPlayProfiles: [{ Container: 'mp4', Type: 'Video' }] },
    });
    return fetch(server + '/Items/' + item.id + '/PlaybackInfo?UserId=' + userId, {
      method: 'POST', headers: { 'Content-Type': 'application/json', 'X-Emby-Token': token }, body: body,
    }).then(function (answer) { return answer.json(); }).then(function (info) {
      var source = info.MediaSources[0];
      player.src = server + '/Videos/' + item.id + '/stream?Static=true&mediaSourceId=' + source.Id + '&api_key=' + token;
      return player.play();
    }).catch(function () { /* a refused play is the injected script's business */ });
  }

  var cards = document.getElementById('cards');
  items.forEach(function (item) {
    var card = document.createElement('div');
    card.className = 'card';
    card.tabIndex = 0;
    card.setAttribute('data-id', item.id);
    card.textContent = item.name;
    card.addEventListener('click', function () { play(item); });
    cards.appendChild(card);
  });
  window.__fakeJellyfinPlay = function (index) { return play(items[index || 0]); };
})();
