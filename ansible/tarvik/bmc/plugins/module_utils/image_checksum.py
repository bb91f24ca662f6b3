# -*- coding: utf-8 -*-
# The pinned checksum of a firmware image: parsed from "sha256:HEX" and
# compared with the local image file and with what an http or ftp server
# serves, so that every BMC of a fleet gets the same bytes.
# Copyright tarvikw32 developers
# Apache License 2.0 (see https://www.apache.org/licenses/LICENSE-2.0)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import hashlib
import re

from urllib.parse import urlsplit
from urllib.request import urlopen

ChecksumPattern = re.compile(r"^sha256:([0-9a-fA-F]{64})$")
FetchedSchemes = ("http", "ftp")
ChunkSize = 1 << 20
FetchTimeoutSeconds = 60


def parse_checksum(text):
    """The lower-case hex digest of "sha256:HEX", or None when malformed."""
    match = ChecksumPattern.match(text.strip())
    return match.group(1).lower() if match else None


def digest_of_stream(stream):
    digest = hashlib.sha256()
    while True:
        chunk = stream.read(ChunkSize)
        if not chunk:
            return digest.hexdigest()
        digest.update(chunk)


def file_checksum(path):
    with open(path, "rb") as stream:
        return digest_of_stream(stream)


def uri_scheme(uri):
    return urlsplit(uri).scheme.lower()


def served_checksum(uri, open_http):
    """The digest of the bytes the URI serves.

    open_http(url, timeout) opens http URIs (Ansible's open_url, which takes
    the credentials out of the URI); ftp URIs keep theirs for the login.
    """
    if uri_scheme(uri) == "http":
        stream = open_http(uri, FetchTimeoutSeconds)
    else:
        stream = urlopen(uri, timeout=FetchTimeoutSeconds)
    try:
        return digest_of_stream(stream)
    finally:
        stream.close()


def mismatch_message(expected, what, actual):
    return "image_checksum sha256:%s does not match %s (sha256:%s); nothing was sent to the BMC" % (
        expected, what, actual)
