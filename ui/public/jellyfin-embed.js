// The script injected into the embedded Jellyfin web client; it hands play
// requests over through the document title.
