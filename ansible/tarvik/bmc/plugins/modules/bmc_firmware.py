#!/usr/bin/python
# -*- coding: utf-8 -*-
# Runs tarvikw32 for one BMC and turns its result record into an Ansible
# result: changed only when the BMC's version changed, failed with the
# program's final-report text, skipped without an update command when the
# BMC already runs the image's version.
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)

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
    never through its command line.
  - A remote update compares no versions by itself, so after a successful
    run the module reads the version the BMC runs and fails when it is not
    the image's.
options:
  address:
    description: The BMC's IP address (RMCP+). Without it the program talks in-band over KCS.
    type: str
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
        serves, used only to compare versions; for I(mode=kcs) and
        I(mode=usb) the image that is sent to the BMC.
    type: path
    required: true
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
author:
  - tarvikw32 developers
"""

EXAMPLES = r"""
- name: Update the BMC over RMCP+ from the control node
  tarvik.bmc.bmc_firmware:
    address: "{{ bmc_address }}"
    user: "{{ bmc_user }}"
    password: "{{ bmc_password }}"
    uri: http://10.0.0.5/images/fw-2.1.0.bin
    image: /srv/images/fw-2.1.0.bin
  delegate_to: localhost
"""

RETURN = r"""
version_before:
  description: The BMC's firmware version before the run, major.minor.revision.
  returned: when read
  type: str
version_after:
  description: The BMC's firmware version after the update (the version before when nothing was flashed).
  returned: when read
  type: str
image_version:
  description: The image's firmware version.
  returned: when read
  type: str
result:
  description: The program's whole 32-bit result code.
  returned: always
  type: int
text:
  description: The program's final-report text.
  returned: always
  type: str
flashed:
  description: True once the BMC accepted a command that starts flashing.
  returned: always
  type: bool
ansible_facts:
  description: The program's result record of its last run, as C(tarvik_bmc_result).
  returned: when a record was written
  type: dict
"""

import json
import os
import re
import shutil
import tempfile

from ansible.module_utils.basic import AnsibleModule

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


def write_private_file(path, lines):
    descriptor = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    with os.fdopen(descriptor, "w") as stream:
        stream.write("\n".join(lines) + "\n")


class TProgramRunner:
    """Runs the program with a private configuration file and reads its record."""

    def __init__(self, module, program, folder):
        self.module = module
        self.program = program
        self.folder = folder
        self.record_path = os.path.join(folder, "result.json")

    def run(self, lines, arguments):
        config_path = os.path.join(self.folder, "tarvik.cfg")
        write_private_file(config_path, lines)
        if os.path.exists(self.record_path):
            os.unlink(self.record_path)
        environment = {"TARVIK_RESULT_FILE": self.record_path}
        command = [self.program, "-cfg=" + config_path] + arguments
        # "n" answers a question the program might ask; none is expected.
        # The program finds its transport libraries in ../Bindery/ from the
        # working folder, as it does when started from its installed bin/.
        program_folder = os.path.dirname(os.path.realpath(self.program))
        code, output, error = self.module.run_command(command, cwd=program_folder, environ_update=environment,
                                                      data="n")
        os.unlink(config_path)
        record = None
        if os.path.exists(self.record_path):
            with open(self.record_path) as stream:
                record = json.load(stream)
        return code, output, error, record


def fail_with_record(module, message, record, output, error, **extra):
    result = dict(record or {})
    result.update(extra)
    if record:
        result["ansible_facts"] = {"tarvik_bmc_result": record}
    module.fail_json(msg=message, stdout=output, stderr=error, **result)


def read_versions(module, runner, lines):
    """The revision display: the BMC's version and the image's."""
    arguments = ["-r", "-mode=kcs", "-i=" + module.params["image"]]
    if module.params["address"]:
        arguments.append("-n")
    code, output, error, record = runner.run(lines, arguments)
    if record is None:
        module.fail_json(msg="tarvikw32 wrote no result record (exit status %d)" % code, stdout=output, stderr=error)
    if record["result"] != 0 or not record["version_before"] or not record["image_version"]:
        text = record["text"] or "the versions could not be read"
        fail_with_record(module, "Reading the versions failed: %s" % text, record, output, error)
    return record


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
    if params["address"] and not (params["user"] and params["password"]):
        module.fail_json(msg="address needs user and password")
    if not os.path.isfile(params["image"]):
        module.fail_json(msg="image %s is not a file" % params["image"])


def run_module(module):
    params = module.params
    check_parameters(module)
    program = params["program"]
    if os.sep not in program:
        program = module.get_bin_path(program, required=True)
    lines = configuration_lines(module)
    folder = tempfile.mkdtemp(prefix="tarvik-bmc-")
    try:
        runner = TProgramRunner(module, program, folder)
        first = read_versions(module, runner, lines)
        before = parse_version(first["version_before"])
        image = parse_version(first["image_version"])
        common = dict(version_before=first["version_before"], image_version=first["image_version"])
        verdict = decide(params["policy"], before, image)
        if verdict and verdict[0] == "fail":
            fail_with_record(module, verdict[1], first, "", "", **common)
        if verdict:
            module.exit_json(changed=False, msg=verdict[1], version_after=first["version_before"],
                             result=0, text="", flashed=False, ansible_facts={"tarvik_bmc_result": first},
                             **common)
        if module.check_mode:
            module.exit_json(changed=True, msg="Would update the BMC from %s to %s" % (
                first["version_before"], first["image_version"]), version_after=first["version_before"],
                result=0, text="", flashed=False, ansible_facts={"tarvik_bmc_result": first}, **common)

        code, output, error, record = runner.run(update_lines(params, lines), update_arguments(params))
        if record is None:
            module.fail_json(msg="tarvikw32 wrote no result record (exit status %d)" % code,
                             stdout=output, stderr=error, **common)
        record["image_version"] = record["image_version"] or first["image_version"]
        if record["result"] != 0:
            fail_with_record(module, "The update failed (result %d): %s" % (record["result"], record["text"]),
                             record, output, error)
        after = record["version_after"]
        if after is None or parse_version(after) != image:
            fail_with_record(module, "The update ended successfully but the BMC runs %s, not the image's %s"
                             % (after or "an unreadable version", first["image_version"]), record, output, error)
        module.exit_json(changed=parse_version(after) != before,
                         msg="Updated the BMC from %s to %s" % (first["version_before"], after),
                         ansible_facts={"tarvik_bmc_result": record}, stdout=output, stderr=error, **record)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    module = AnsibleModule(
        argument_spec=dict(
            address=dict(type="str"),
            user=dict(type="str"),
            password=dict(type="str", no_log=True),
            cipher_suite=dict(type="int", default=17),
            uri=dict(type="str", no_log=True),
            image=dict(type="path", required=True),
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
