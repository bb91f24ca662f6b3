#!/usr/bin/python
# -*- coding: utf-8 -*-
# Runs tarvikw32 for one BMC and turns its result record into an Ansible
# result: changed only when the BMC's version changed, failed with the
# program's final-report text and reason, skipped without an update command
# when the BMC already runs the image's version.
# Copyright tarvikw32 developers
# Apache License 2.0 (see https://www.apache.org/licenses/LICENSE-2.0)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: bmc_firmware
short_description: Update the firmware of one BMC with tarvikw32
version_added: "1.0.0"
description:
  - Runs C(tarvikw32) for one BMC, either from the control node over RMCP+
    (I(mode=remote) with I(address)), where the BMC fetches the image from
    a tftp, ftp or http server, or on the managed host itself over KCS
    (I(mode=kcs) or I(mode=usb), or I(mode=remote) without I(address)).
  - First reads the BMC's version and the image's version with a revision
    display (C(-r)); a BMC that already runs the image's version is left
    alone without any update command.
  - The BMC address, user name, password, cipher suite and URI reach the
    program through a configuration file that only the owner can read,
    never through its command line. The file is removed as soon as the
    program has read it, and the module's private folder at its end.
  - A remote update compares no versions by itself, so after a successful
    run the module reads the version the BMC runs and fails when it is not
    the image's.
  - SIGTERM, SIGINT or SIGHUP (a stopped play, a task time-out) remove the
    configuration file at once; a running program is sent one SIGTERM, which
    it answers safely (an update that is not yet flashing is cancelled,
    flashing is never broken off), the module waits for it to end, removes
    its private folder and fails.
options:
  address:
    description: The BMC's IP address (RMCP+). Without it the program talks in-band over KCS.
    type: str
  port:
    description:
      - The BMC's RMCP+ UDP port, handed to the program's LAN library in its
        environment (C(TARVIK_LANDRV_PORT)); it replaces a value of that
        variable in the task's environment.
    type: int
    default: 623
  user:
    description: The BMC user name for RMCP+.
    type: str
  password:
    description:
      - The BMC password for RMCP+. Given to the program in a 0600
        configuration file. The file format cannot carry a C(#), white space
        at either end or control characters; such a password is refused.
    type: str
  cipher_suite:
    description: The RMCP+ cipher suite ID.
    type: int
    default: 17
  uri:
    description:
      - Where the BMC fetches the image (tftp://, ftp:// or http://), for I(mode=remote).
      - May hold a server password; it is never shown.
    type: str
  image:
    description:
      - The image file. For I(mode=remote) the local copy of what I(uri)
        serves, used to compare versions; for I(mode=kcs) and
        I(mode=usb) the image that is sent to the BMC.
    type: path
    required: true
  image_checksum:
    description:
      - The image's checksum, C(sha256:) and 64 hex digits, as
        M(ansible.builtin.get_url) takes it.
      - Checked before any command reaches the BMC, on I(image) and, for
        I(mode=remote) with an http or ftp I(uri), also on the bytes the URI
        serves, which the module fetches first from where it runs. A
        mismatch fails the task with both checksums.
      - A tftp URI is not fetched; only the local copy is checked.
    type: str
  policy:
    description:
      - C(normal) updates only to a newer image, C(force) always updates,
        C(downgrade) only to an older image.
      - An image of the version the BMC runs is skipped in every policy but C(force).
    type: str
    choices: [normal, force, downgrade]
    default: normal
  mode:
    description: The update type.
    type: str
    choices: [remote, kcs, usb]
    default: remote
  program:
    description:
      - Path of C(tarvikw32); found in PATH when not given.
      - It runs in its own folder (symbolic links resolved), so that it finds its transport libraries in C(../Bindery/).
    type: path
    default: tarvikw32
  config:
    description:
      - Further configuration keys for the program's configuration file, as
        a dictionary (for example C(FwRebootWaitingTime)).
      - The keys of the address, the credentials, the interface, the update
        type and the URI are set from the other options and refused here.
    type: dict
    default: {}
attributes:
  check_mode:
    support: full
    description: Reads the versions only and reports the version the BMC would run; no update command is sent.
  diff_mode:
    support: full
    description: The BMC's firmware version before and after (in check mode the image's version).
  platform:
    platforms: posix
    description: Runs where C(tarvikw32) is installed; the control node for RMCP+, the managed host for KCS.
requirements:
  - Python 3.6 or later on the host the module runs on.
  - C(tarvikw32) with its C(Bindery/) transport libraries on the host the module runs on.
  - For I(mode=kcs) and I(mode=usb) the host's IPMI device and the rights to use it (usually root).
seealso:
  - module: ansible.builtin.get_url
    description: Takes its C(checksum) in the same form as I(image_checksum).
notes:
  - The module returns the program's result record as C(result); it sets no facts.
author:
  - tarvikw32 developers
"""

EXAMPLES = r"""
- name: Update the BMC over RMCP+ from the control node, the image pinned
  tarvik.bmc.bmc_firmware:
    address: "{{ bmc_address }}"
    user: "{{ bmc_user }}"
    password: "{{ bmc_password }}"
    uri: http://10.0.0.5/images/fw-2.1.0.bin
    image: /srv/images/fw-2.1.0.bin
    image_checksum: sha256:9f2c6e0d4c0f8d1a3b7e5a2c4d6f8091a2b3c4d5e6f708192a3b4c5d6e7f8091
  delegate_to: localhost

- name: Update the BMC of this host in-band over KCS
  tarvik.bmc.bmc_firmware:
    mode: kcs
    image: /srv/images/fw-2.1.0.bin
    program: /opt/tarvikw32/bin/tarvikw32
  become: true

- name: Update the BMC of this host through its virtual USB disk, an older image allowed
  tarvik.bmc.bmc_firmware:
    mode: usb
    image: /srv/images/fw-2.0.3.bin
    policy: downgrade
    program: /opt/tarvikw32/bin/tarvikw32
  become: true
  register: bmc_update
"""

RETURN = r"""
version_before:
  description: The BMC's firmware version before the run, major.minor.revision.
  returned: when read
  type: str
  sample: 1.0.0
version_after:
  description:
    - The BMC's firmware version after the update; the version before when
      nothing was flashed; in check mode the version the update would give.
  returned: when read
  type: str
  sample: 2.1.0
image_version:
  description: The image's firmware version.
  returned: when read
  type: str
  sample: 2.1.0
duration_s:
  description: Seconds the module spent on the BMC, the version reads included.
  returned: always
  type: float
  sample: 74.5
diff:
  description: The firmware version before and after, with C(--diff).
  returned: when diff mode is on and the versions were read
  type: dict
  sample: {"before": "version: 1.0.0\n", "after": "version: 2.1.0\n"}
result:
  description:
    - The program's result record of its last run (C(TARVIK_RESULT_FILE)).
    - C(result) is the whole 32-bit result code, C(text) the final report's
      lines, C(reason) why the run failed (empty on success; absent from
      older programs), C(flashed) true once the BMC accepted the command that
      starts flashing.
  returned: when the program wrote one
  type: dict
  sample:
    result: 280
    base: 24
    flags: 256
    text: "Failed to Copy Firmware Image File\nRetry Limit Reached"
    reason: ""
    type: remote
    interface: RMCP+
    address: 10.0.4.17
    version_before: 2.0.0
    version_after: null
    image_version: null
    started: "2026-05-04T09:12:44Z"
    duration_s: 63.21
    flashed: false
stdout:
  description: The program's standard output of its last run.
  returned: when the program ran
  type: str
  sample: "   Firmware update completed successfully\n"
stderr:
  description: The program's standard error of its last run.
  returned: when the program ran
  type: str
  sample: "   Failed to Copy Firmware Image File\n   Retry Limit Reached\n"
"""

import os
import re
import time

from ansible.module_utils.basic import AnsibleModule
from ansible.module_utils.urls import open_url
from ansible_collections.tarvik.bmc.plugins.module_utils.image_checksum import (
    FetchedSchemes,
    file_checksum,
    mismatch_message,
    parse_checksum,
    served_checksum,
    uri_scheme,
)
from ansible_collections.tarvik.bmc.plugins.module_utils.program_run import (
    TPrivateFolder,
    TProgramRunner,
    TStopRequested,
)

ReservedKeys = (
    "BMCIP",
    "BMCUserName",
    "BMCPassword",
    "CipherSuiteValue",
    "IPMIInterface",
    "FirmwareUpdateType",
    "RemoteFirmwareImageFilePath",
    "LocalFirmwareImageFilePath",
    "ForceFirmwareUpdate",
    "DowngradeOnly",
    "QuietMode",
    "LogFile",
)
PolicyOptions = {"normal": [], "force": ["-f"], "downgrade": ["-d"]}
KeyPattern = re.compile(r"^[A-Za-z][A-Za-z0-9]*$")


def file_value_problem(value):
    """Why a value cannot stand in the configuration file, or None."""
    if "#" in value:
        return "holds a '#', which starts a comment in the configuration file"
    if value != value.strip():
        return "begins or ends with white space, which the configuration file drops"
    if any(ord(character) < 0x20 or ord(character) == 0x7F for character in value):
        return "holds a control character"
    if len(value) >= 40:
        return "has 40 characters or more"
    return None


def uri_value_problem(value):
    if "#" in value or value != value.strip():
        return "holds a '#' or white space at either end, which the configuration file cannot carry"
    if any(ord(character) < 0x20 or ord(character) == 0x7F for character in value):
        return "holds a control character"
    return None


def parse_version(text):
    return tuple(int(part) for part in text.split("."))


def configuration_lines(module):
    """The configuration file's lines; fails the module on a value it cannot carry."""
    params = module.params
    lines = []
    if params["address"]:
        for name, key in (("address", "BMCIP"), ("user", "BMCUserName"), ("password", "BMCPassword")):
            value = params[name] or ""
            problem = file_value_problem(value) if value else None
            if problem:
                module.fail_json(msg="%s %s" % (name, problem))
            if value:
                lines.append("%s = %s" % (key, value))
        lines.append("CipherSuiteValue = %d" % params["cipher_suite"])
        lines.append("IPMIInterface = lanplus")
    for key, value in sorted((params["config"] or {}).items()):
        if not KeyPattern.match(key) or key in ReservedKeys:
            module.fail_json(msg="config key %s is not accepted here" % key)
        text = str(value) if not isinstance(value, bool) else ("yes" if value else "no")
        problem = uri_value_problem(text)
        if problem:
            module.fail_json(msg="config value of %s %s" % (key, problem))
        lines.append("%s = %s" % (key, text))
    return lines


def decide(policy, before, image):
    """None to update, else why not: ('skip', reason) or ('fail', reason)."""
    if policy == "force":
        return None
    if before == image:
        return ("skip", "The BMC already runs %s" % ".".join(map(str, image)))
    older = image < before
    if policy == "normal" and older:
        return ("fail", "The image %s is older than the BMC's firmware %s (policy normal)"
                % (".".join(map(str, image)), ".".join(map(str, before))))
    if policy == "downgrade" and not older:
        return ("fail", "The image %s is newer than the BMC's firmware %s (policy downgrade)"
                % (".".join(map(str, image)), ".".join(map(str, before))))
    return None


def update_arguments(params):
    if params["mode"] == "remote":
        # The reset makes the new firmware run, so its version can be checked.
        return ["-F"] + PolicyOptions[params["policy"]]
    return ["-mode=" + params["mode"], "-i=" + params["image"]] + PolicyOptions[params["policy"]]


def update_lines(params, lines):
    if params["mode"] != "remote":
        return lines
    return lines + ["FirmwareUpdateType = remote", "RemoteFirmwareImageFilePath = %s" % params["uri"]]


def outcome_text(record):
    """The final report's text and, when the program gave one, its reason."""
    text = record.get("text") or ""
    reason_lines = (record.get("reason") or "").splitlines()
    reason = "; ".join(line.strip() for line in reason_lines if line.strip())
    if not reason:
        return text
    return "%s: %s" % (text, reason) if text else reason


def check_image_checksum(module):
    """Fails the module unless the image and what the URI serves have the pinned checksum."""
    params = module.params
    if params["image_checksum"] is None:
        return
    wanted = parse_checksum(params["image_checksum"])
    if wanted is None:
        module.fail_json(msg="image_checksum must be sha256: followed by 64 hex digits")
    local = file_checksum(params["image"])
    if local != wanted:
        module.fail_json(msg=mismatch_message(wanted, "the image file %s" % params["image"], local))
    uri = params["uri"]
    if params["mode"] != "remote" or uri_scheme(uri) not in FetchedSchemes:
        return
    try:
        served = served_checksum(uri, lambda url, timeout: open_url(url, timeout=timeout))
    except Exception as error:  # the fetch fails in many ways, each a reason to stop
        # The URI is a secret of the task (it may carry a password): named
        # "uri" only, as the task's output masks its value anyway.
        reason = str(error).replace(uri, "uri")
        module.fail_json(msg="image_checksum: uri could not be fetched to check it: %s" % reason)
    if served != wanted:
        module.fail_json(msg=mismatch_message(wanted, "what uri serves", served))


class TOutcome:
    """What the module says at its end: the versions, the record, the time taken."""

    def __init__(self, module):
        self.module = module
        self.started = time.time()
        self.versions = {}

    def fields(self, msg, record, output, error):
        result = dict(msg=msg, duration_s=round(time.time() - self.started, 3), **self.versions)
        if record is not None:
            result["result"] = record
        if output or error:
            result.update(stdout=output, stderr=error)
        return result

    def succeed(self, changed, msg, record, output="", error=""):
        result = self.fields(msg, record, output, error)
        if self.module._diff and self.versions.get("version_before"):
            result["diff"] = dict(before="version: %s\n" % self.versions["version_before"],
                                  after="version: %s\n" % self.versions["version_after"])
        self.module.exit_json(changed=changed, **result)

    def fail(self, msg, record=None, output="", error=""):
        self.module.fail_json(**self.fields(msg, record, output, error))


def read_versions(module, runner, lines, outcome):
    """The revision display: the BMC's version and the image's."""
    arguments = ["-r", "-mode=kcs", "-i=" + module.params["image"]]
    if module.params["address"]:
        arguments.append("-n")
    code, output, error, record = runner.run(lines, arguments)
    if record is None:
        outcome.fail("tarvikw32 wrote no result record (exit status %d)" % code, None, output, error)
    if record["result"] != 0 or not record["version_before"] or not record["image_version"]:
        text = outcome_text(record) or "the versions could not be read"
        outcome.fail("Reading the versions failed: %s" % text, record, output, error)
    return record


def update_bmc(module, runner, lines, outcome):
    params = module.params
    first = read_versions(module, runner, lines, outcome)
    before = parse_version(first["version_before"])
    image = parse_version(first["image_version"])
    outcome.versions = dict(version_before=first["version_before"], version_after=first["version_before"],
                            image_version=first["image_version"])
    verdict = decide(params["policy"], before, image)
    if verdict and verdict[0] == "fail":
        outcome.fail(verdict[1], first)
    if verdict:
        outcome.succeed(False, verdict[1], first)
    if module.check_mode:
        outcome.versions["version_after"] = first["image_version"]
        outcome.succeed(True, "Would update the BMC from %s to %s" % (first["version_before"], first["image_version"]),
                        first)

    # Unknown until the update run says; a stopped run may not.
    outcome.versions["version_after"] = None
    code, output, error, record = runner.run(update_lines(params, lines), update_arguments(params))
    if record is None:
        outcome.fail("tarvikw32 wrote no result record (exit status %d)" % code, None, output, error)
    record["image_version"] = record["image_version"] or first["image_version"]
    after = record["version_after"]
    outcome.versions["version_after"] = after
    if record["result"] != 0:
        outcome.fail("The update failed (result %d): %s" % (record["result"], outcome_text(record)),
                     record, output, error)
    if after is None or parse_version(after) != image:
        outcome.fail("The update ended successfully but the BMC runs %s, not the image's %s"
                     % (after or "an unreadable version", first["image_version"]), record, output, error)
    outcome.succeed(parse_version(after) != before, "Updated the BMC from %s to %s" % (first["version_before"], after),
                    record, output, error)


def stop_message(stop):
    if stop.record is None:
        return "Stopped by %s; the private folder was removed" % stop
    ending = "the program ended with result %d" % stop.record["result"]
    text = outcome_text(stop.record)
    return "Stopped by %s; %s%s" % (stop, ending, ": " + text if text else "")


def check_parameters(module):
    params = module.params
    if params["mode"] == "remote":
        if not params["uri"]:
            module.fail_json(msg="mode remote needs uri")
        problem = uri_value_problem(params["uri"])
        if problem:
            module.fail_json(msg="uri %s" % problem)
    elif params["address"]:
        module.fail_json(msg="mode %s runs on the managed host over KCS and takes no address" % params["mode"])
    if not 1 <= params["port"] <= 65535:
        module.fail_json(msg="port %d is not a UDP port (1 to 65535)" % params["port"])
    if params["address"] and not (params["user"] and params["password"]):
        module.fail_json(msg="address needs user and password")
    if not os.path.isfile(params["image"]):
        module.fail_json(msg="image %s is not a file" % params["image"])


def run_module(module):
    params = module.params
    outcome = TOutcome(module)
    check_parameters(module)
    program = params["program"]
    if os.sep not in program:
        program = module.get_bin_path(program, required=True)
    lines = configuration_lines(module)
    check_image_checksum(module)
    folder = TPrivateFolder()
    try:
        with TProgramRunner(program, folder, {"TARVIK_LANDRV_PORT": str(params["port"])}) as runner:
            update_bmc(module, runner, lines, outcome)
    except OSError as error:
        folder.remove()
        outcome.fail("tarvikw32 could not be run: %s" % error)
    except TStopRequested as stop:
        folder.remove()
        if stop.record and outcome.versions:
            outcome.versions["version_after"] = stop.record.get("version_after")
        outcome.fail(stop_message(stop), stop.record)
    finally:
        folder.remove()


def main():
    module = AnsibleModule(
        argument_spec=dict(
            address=dict(type="str"),
            port=dict(type="int", default=623),
            user=dict(type="str"),
            password=dict(type="str", no_log=True),
            cipher_suite=dict(type="int", default=17),
            uri=dict(type="str", no_log=True),
            image=dict(type="path", required=True),
            image_checksum=dict(type="str"),
            policy=dict(type="str", default="normal", choices=["normal", "force", "downgrade"]),
            mode=dict(type="str", default="remote", choices=["remote", "kcs", "usb"]),
            program=dict(type="path", default="tarvikw32"),
            config=dict(type="dict", default={}),
        ),
        supports_check_mode=True,
    )
    run_module(module)


if __name__ == "__main__":
    main()
