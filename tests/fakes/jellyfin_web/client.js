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

  // The subtitle dropdown is inserted first and filled a moment later, as the real client does.
  var subtitles = document.createElement('select');
  subtitles.className = 'selectSubtitles';
  subtitles.id = 'subtitles';
  var label = document.createElement('label');
  label.appendChild(document.createTextNode('Subtitles '));
  label.appendChild(subtitles);
  document.getElementById('controls').appendChild(label);
  setTimeout(function () {
    [['-1', 'Off'], ['3', 'English'], ['4', 'Français']].forEach(function (option) {
      var element = document.createElement('option');
      element.value = option[0];
      element.textContent = option[1];
      subtitles.appendChild(element);
    });
  }, 300);

  var player = document.getElementById('player');
  // An external subtitle track, as the web player adds one for a text stream of the server.
  var track = document.createElement('track');
  track.kind = 'subtitles';
  track.label = 'Français';
  track.srclang = 'fr';
  track.src = server + '/Videos/' + items[0].id + '/' + items[0].id + '/Subtitles/4/0/Stream.vtt';
  player.appendChild(track);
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

  // A trailer lives on another host: the web player keeps it.
  function playTrailer() {
    player.src = location.protocol + '//localhost:' + location.port + '/trailers/trailer.mp4';
    return player.play().catch(function () { /* the trailer host does not exist */ });
  }

  // Media source extensions: the HLS master playlist is requested, then the element plays a blob.
  function playBlob(item) {
    return fetch(server + '/Videos/' + item.id + '/master.m3u8?MediaSourceId=' + item.id + '&VideoCodec=h264&AudioStreamIndex=1&api_key=' + token)
      .catch(function () { return null; })
      .then(function () {
        player.src = URL.createObjectURL(new Blob([''], { type: 'video/mp2t' }));
        return player.play();
      }).catch(function () { /* a refused play is the injected script's business */ });
  }

  var details = document.getElementById('details');
  var back = document.getElementById('back');
  function showItem(id) {
    var item = items.filter(function (entry) { return entry.id === id; })[0];
    location.hash = '#/details?id=' + id;
    details.textContent = item ? item.name : id;
    details.classList.remove('hide');
    back.classList.remove('hide');
  }
  window.AppRouter = {
    showItem: showItem,
    back: function () { history.back(); },
  };
  back.addEventListener('click', function () {
    details.classList.add('hide');
    back.classList.add('hide');
    location.hash = '#/home';
  });

  var dialog = document.getElementById('dialog');
  document.getElementById('dialog-close').addEventListener('click', function () { dialog.classList.add('hide'); });
  window.__fakeJellyfinDialog = function () { dialog.classList.remove('hide'); };

  var more = document.getElementById('more');
  [['Trailer', playTrailer], ['A  Film (streamed)', function () { return playBlob(items[0]); }]].forEach(function (entry) {
    var element = document.createElement('div');
    element.className = 'listItem';
    element.tabIndex = 0;
    element.textContent = entry[0];
    element.addEventListener('click', entry[1]);
    more.appendChild(element);
  });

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
  window.__fakeJellyfinPlayBlob = function (index) { return playBlob(items[index || 0]); };
  window.__fakeJellyfinPlayTrailer = playTrailer;
})();
