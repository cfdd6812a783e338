#!/usr/bin/env python3
"""A local stand-in for the Finkok (SOAP) and SW (REST) stamping services, for CfdiDoc's tests.

It serves HTTPS on 127.0.0.1 with the certificate it is given, checks each request against the
wire messages in fixtures/ and answers with them, as each provider does. Like a real provider it
stamps the same bytes once: sending them again answers 307 with the first stamp.

The test steers it through files in the state folder:
  control.json  {"gen": N, "mode": M, "failHandshakes": K, "slowSeconds": S}, read on every
                connection. K connections of generation N are closed before the TLS handshake.
                Modes: ok, refuse-<seal|rfc|date|account|credit|document>, refuse-echo,
                http500 (the stamp request), http500-login (SW's log-in), slow (stamp,
                then answer after S seconds), drop (stamp, then close
                without answering), foreign307 (answer with a stamp of another seal),
                307-empty (Finkok: a resent receipt gets 307 without its stamp),
                refuse-account-words (Finkok's query_pending: the account refused in its
                error field, in English words, with no code).
                An optional "plan": {"<serie-folio>": M, ...} gives one receipt its own mode
                (Finkok's stamp), so a run of several receipts meets a different answer each.
                A wrong user, password or token is always refused, whatever the mode.
  events.log    one line per event: "REQUEST <provider> <operation>" (operations: stamp,
                stamped, query_pending, authenticate, datawarehouse), "STAMP <provider>
                <serie-folio> <uuid>" for each new UUID, "DUPLICATE <provider> <serie-folio>
                <uuid>", "HANDSHAKE-FAILED", "BAD-REQUEST <provider> <why>".

It prints "PORT <n>" once listening, and stops by itself when its parent goes away or after
--lifetime seconds.
"""

import argparse
import base64
import datetime
import hashlib
import http.server
import json
import os
import re
import secrets
import socket
import socketserver
import ssl
import sys
import threading
import time
import uuid
import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")
RFC_PROV_CERTIF = "AAA010101AAA"
NO_CERTIFICADO_SAT = "30001000000500003456"
TFD_NS = "http://www.sat.gob.mx/TimbreFiscalDigital"
TFD_LOCATION = TFD_NS + " http://www.sat.gob.mx/sitio_internet/cfd/TimbreFiscalDigital/TimbreFiscalDigitalv11.xsd"


def fixture(provider, name):
    with open(os.path.join(FIXTURES, provider, name), encoding="utf-8") as f:
        return f.read()


def render(template, values, quote):
    for key, value in values.items():
        template = template.replace("{{" + key + "}}", quote(value))
    return template


def xml_quote(value):
    return escape(value, {'"': "&quot;", "'": "&apos;"})


def json_quote(value):
    return json.dumps(value, ensure_ascii=False)[1:-1]


def now_text():
    return datetime.datetime.now().strftime("%Y-%m-%dT%H:%M:%S")


class State:
    def __init__(self, folder, user, password, token):
        self.folder = folder
        self.user = user
        self.password = password
        self.long_token = token
        self.lock = threading.Lock()
        self.stamps = {}          # digest of the bytes -> stamp
        self.custom_ids = {}      # SW customid -> digest of the bytes
        self.tokens = set()
        self.failed_handshakes = {}

    def control(self):
        try:
            with open(os.path.join(self.folder, "control.json"), encoding="utf-8") as f:
                return json.load(f)
        except (OSError, ValueError):
            return {}

    def log(self, line):
        with self.lock:
            with open(os.path.join(self.folder, "events.log"), "a", encoding="utf-8") as f:
                f.write(line + "\n")

    def take_handshake_failure(self):
        control = self.control()
        gen = control.get("gen", 0)
        with self.lock:
            done = self.failed_handshakes.get(gen, 0)
            if done >= control.get("failHandshakes", 0):
                return False
            self.failed_handshakes[gen] = done + 1
            return True

    def stamp(self, provider, document):
        """Returns (stamp, is_new). The same bytes always get the same stamp."""
        digest = hashlib.sha256(document.encode("utf-8")).hexdigest()
        folio = receipt_name(document)
        with self.lock:
            earlier = self.stamps.get(digest)
            if earlier is None:
                earlier = make_stamp(document)
                self.stamps[digest] = earlier
                new = True
            else:
                new = False
        self.log(("STAMP" if new else "DUPLICATE") + f" {provider} {folio} {earlier['uuid']}")
        return earlier, new

    def earlier_stamp(self, document):
        digest = hashlib.sha256(document.encode("utf-8")).hexdigest()
        with self.lock:
            return self.stamps.get(digest)


def attribute(document, name):
    match = re.search(r'\s' + name + r'="([^"]*)"', document)
    return match.group(1) if match else ""


def receipt_name(document):
    return attribute(document, "Serie") + "-" + attribute(document, "Folio")


def make_stamp(document):
    sello = attribute(document, "Sello")
    stamp = {
        "uuid": str(uuid.uuid4()).upper(),
        "fecha": now_text(),
        "sello": sello,
        "selloSAT": base64.b64encode(secrets.token_bytes(256)).decode(),
        "noCertificado": attribute(document, "NoCertificado"),
        "rfcEmisor": "",
    }
    emisor = re.search(r'<cfdi:Emisor\s[^>]*Rfc="([^"]*)"', document)
    stamp["rfcEmisor"] = emisor.group(1) if emisor else ""
    timbre = (
        f'<tfd:TimbreFiscalDigital xmlns:tfd="{TFD_NS}" xsi:schemaLocation="{TFD_LOCATION}" Version="1.1" '
        f'UUID="{stamp["uuid"]}" FechaTimbrado="{stamp["fecha"]}" RfcProvCertif="{RFC_PROV_CERTIF}" '
        f'SelloCFD="{sello}" NoCertificadoSAT="{NO_CERTIFICADO_SAT}" SelloSAT="{stamp["selloSAT"]}"/>'
    )
    at = document.rfind("</cfdi:Complemento>")
    if at < 0:
        at = document.rfind("</cfdi:Comprobante>")
        timbre = "<cfdi:Complemento>" + timbre + "</cfdi:Complemento>"
    stamp["xml"] = document[:at] + timbre + document[at:]
    stamp["cadena"] = (f'||1.1|{stamp["uuid"]}|{stamp["fecha"]}|{RFC_PROV_CERTIF}|{sello}|'
                       f'{NO_CERTIFICADO_SAT}||')
    return stamp


def foreign(stamp):
    """The same stamp as if made for another receipt: its seal is someone else's."""
    other = base64.b64encode(secrets.token_bytes(256)).decode()
    changed = dict(stamp)
    changed["xml"] = stamp["xml"].replace(stamp["sello"], other)
    changed["sello"] = other
    return changed


def stamp_values(stamp):
    return {
        "XML": stamp["xml"], "UUID": stamp["uuid"], "FECHA": stamp["fecha"], "SELLO_SAT": stamp["selloSAT"],
        "NO_CERTIFICADO_SAT": NO_CERTIFICADO_SAT, "NO_CERTIFICADO": stamp["noCertificado"],
        "SELLO": stamp["sello"], "CADENA_SAT": stamp["cadena"], "QR": "iVBORw0KGgo=",
        "RFC_EMISOR": stamp["rfcEmisor"], "ID_INCIDENCIA": secrets.token_hex(8),
        "WORK_PROCESS_ID": str(uuid.uuid4()),
    }


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "FakePAC/1.0"

    def log_message(self, format, *args):
        pass

    @property
    def state(self):
        return self.server.state

    def answer(self, status, body, content_type):
        data = body.encode("utf-8")
        try:
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)
            self.wfile.flush()
        except (OSError, ssl.SSLError):
            self.close_connection = True

    def drop(self):
        self.close_connection = True
        try:
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def bad_request(self, provider, why):
        self.state.log(f"BAD-REQUEST {provider} {why}")
        self.answer(400, "solicitud no valida: " + why, "text/plain; charset=utf-8")

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        control = self.state.control()
        mode = control.get("mode", "ok")
        if self.path == "/servicios/soap/stamp":
            self.finkok(body, mode, control)
        elif self.path == "/v2/security/authenticate":
            self.sw_authenticate(body, mode)
        elif self.path == "/v4/cfdi33/stamp/v4":
            self.sw_stamp(body, mode, control)
        else:
            self.bad_request("?", "ruta " + self.path)

    def deliver(self, mode, control, send):
        """Sends the answer the way the mode says: now, late, or never."""
        if mode == "drop":
            self.drop()
            return
        if mode == "slow":
            time.sleep(float(control.get("slowSeconds", 3)))
        send()

    # ------------------------------------------------------------------ Finkok

    def finkok(self, body, mode, control):
        action = self.headers.get("SOAPAction", "").strip('"')
        if not self.headers.get("Content-Type", "").startswith("text/xml"):
            return self.bad_request("finkok", "Content-Type")
        try:
            envelope = ET.fromstring(body)
        except ET.ParseError:
            return self.bad_request("finkok", "sobre SOAP")
        ns = {"s": "http://schemas.xmlsoap.org/soap/envelope/", "f": "http://facturacion.finkok.com/stamp"}
        if action == "query_pending":
            return self.finkok_query_pending(body, envelope.find("s:Body/f:" + action, ns), ns, mode)
        operation = envelope.find("s:Body/f:" + action, ns) if action in ("stamp", "stamped") else None
        if operation is None:
            return self.bad_request("finkok", "SOAPAction " + action)
        self.state.log(f"REQUEST finkok {action}")
        encoded = operation.findtext("f:xml", "", ns)
        user = operation.findtext("f:username", "", ns)
        password = operation.findtext("f:password", "", ns)
        expected = render(fixture("finkok", action + "_request.xml").rstrip("\n"),
                          {"XML_BASE64": encoded, "USER": user, "PASSWORD": password}, xml_quote)
        if body.decode("utf-8") != expected:
            return self.bad_request("finkok", "el sobre no es el del ejemplo " + action + "_request.xml")
        try:
            document = base64.b64decode(encoded, validate=True).decode("utf-8")
        except ValueError:
            return self.bad_request("finkok", "xml no es base64")
        mode = control.get("plan", {}).get(receipt_name(document), mode)

        def refuse(kind, extra=""):
            reason = json.loads(fixture("finkok", "refusals.json"))[kind]
            values = {"CODE": reason["code"], "MESSAGE": reason["message"] + extra, "FECHA": now_text(),
                      "RFC_EMISOR": attribute(document, "Rfc"), "ID_INCIDENCIA": secrets.token_hex(8),
                      "WORK_PROCESS_ID": str(uuid.uuid4())}
            body = render(fixture("finkok", "stamp_refused.xml"), values, xml_quote)
            if action == "stamped":
                body = body.replace("stampResponse", "stampedResponse").replace("stampResult", "stampedResult")
            self.answer(200, body, "text/xml; charset=utf-8")

        if user != self.state.user or password != self.state.password or mode == "refuse-account":
            return refuse("account")
        if mode == "http500":
            return self.answer(500, fixture("finkok", "fault.xml"), "text/xml; charset=utf-8")

        if action == "stamped":
            earlier = self.state.earlier_stamp(document)
            if earlier is None:
                values = {"FECHA": now_text(), "RFC_EMISOR": attribute(document, "Rfc"),
                          "ID_INCIDENCIA": secrets.token_hex(8), "WORK_PROCESS_ID": str(uuid.uuid4())}
                return self.answer(200, render(fixture("finkok", "stamped_603.xml"), values, xml_quote),
                                   "text/xml; charset=utf-8")
            return self.answer(200, render(fixture("finkok", "stamped_ok.xml"), stamp_values(earlier), xml_quote),
                               "text/xml; charset=utf-8")

        if self.state.earlier_stamp(document) is None:
            if mode.startswith("refuse-echo"):
                return refuse("document", f" (usuario {user}, contraseña {password})")
            if mode.startswith("refuse-"):
                return refuse(mode[len("refuse-"):])
        stamp, new = self.state.stamp("finkok", document)
        if mode == "foreign307":
            stamp, new = foreign(stamp), False
        if not new and mode == "307-empty":
            values = {"FECHA": now_text(), "RFC_EMISOR": stamp["rfcEmisor"], "ID_INCIDENCIA": secrets.token_hex(8),
                      "WORK_PROCESS_ID": str(uuid.uuid4())}
            return self.answer(200, render(fixture("finkok", "stamp_307_empty.xml"), values, xml_quote),
                               "text/xml; charset=utf-8")
        template = fixture("finkok", "stamp_ok.xml" if new else "stamp_307.xml")
        reply = render(template, stamp_values(stamp), xml_quote)
        self.deliver(mode, control, lambda: self.answer(200, reply, "text/xml; charset=utf-8"))

    def finkok_query_pending(self, body, operation, ns, mode):
        """The connection check: the account, and a UUID the fake knows nothing of."""
        if operation is None:
            return self.bad_request("finkok", "SOAPAction query_pending")
        self.state.log("REQUEST finkok query_pending")
        user = operation.findtext("f:username", "", ns)
        password = operation.findtext("f:password", "", ns)
        asked = operation.findtext("f:uuid", "", ns)
        expected = render(fixture("finkok", "query_pending_request.xml").rstrip("\n"),
                          {"USER": user, "PASSWORD": password, "UUID": asked}, xml_quote)
        if body.decode("utf-8") != expected:
            return self.bad_request("finkok", "el sobre no es el del ejemplo query_pending_request.xml")
        if mode == "http500":
            return self.answer(500, fixture("finkok", "fault.xml"), "text/xml; charset=utf-8")
        if user != self.state.user or password != self.state.password or mode == "refuse-account":
            reason = json.loads(fixture("finkok", "refusals.json"))["account"]
            values = {"CODE": reason["code"], "MESSAGE": reason["message"], "FECHA": now_text(), "RFC_EMISOR": "",
                      "ID_INCIDENCIA": secrets.token_hex(8), "WORK_PROCESS_ID": str(uuid.uuid4())}
            reply = render(fixture("finkok", "stamp_refused.xml"), values, xml_quote)
            reply = reply.replace("stampResponse", "query_pendingResponse").replace("stampResult", "query_pendingResult")
            return self.answer(200, reply, "text/xml; charset=utf-8")
        if mode == "refuse-account-words":
            return self.answer(200, render(fixture("finkok", "query_pending_refused.xml"), {"UUID": asked}, xml_quote),
                               "text/xml; charset=utf-8")
        self.answer(200, render(fixture("finkok", "query_pending_ok.xml"), {"UUID": asked}, xml_quote),
                    "text/xml; charset=utf-8")

    # ------------------------------------------------------------------ SW

    def do_GET(self):
        match = re.match(r"^/datawarehouse/v1/live/([0-9A-Fa-f-]{36})$", self.path)
        if not match:
            return self.bad_request("?", "ruta " + self.path)
        self.sw_datawarehouse(self.state.control().get("mode", "ok"))

    def sw_datawarehouse(self, mode):
        """A stamp asked for by UUID: the token is checked, and the fake holds no such record."""
        self.state.log("REQUEST sw datawarehouse")
        authorization = self.headers.get("Authorization", "")
        token = authorization[len("Bearer "):] if authorization.startswith("Bearer ") else ""
        with self.state.lock:
            known = token in self.state.tokens or (self.state.long_token and token == self.state.long_token)
        if not known or mode == "refuse-account":
            return self.answer(401, fixture("sw", "token_refused.json"), "application/json")
        if mode == "http500":
            return self.answer(500, fixture("sw", "error_500.json"), "application/json")
        self.answer(404, fixture("sw", "datawarehouse_not_found.json"), "application/json")

    def sw_authenticate(self, body, mode):
        self.state.log("REQUEST sw authenticate")
        if not self.headers.get("Content-Type", "").startswith("application/json"):
            return self.bad_request("sw", "Content-Type")
        try:
            sent = json.loads(body)
        except ValueError:
            return self.bad_request("sw", "JSON")
        if set(sent) != set(json.loads(fixture("sw", "authenticate_request.json"))):
            return self.bad_request("sw", "campos de la autenticacion")
        if mode == "http500-login":
            return self.answer(500, fixture("sw", "error_500.json"), "application/json")
        if sent["user"] != self.state.user or sent["password"] != self.state.password or mode == "refuse-account":
            return self.answer(401, fixture("sw", "authenticate_refused.json"), "application/json")
        token = secrets.token_hex(32)
        with self.state.lock:
            self.state.tokens.add(token)
        reply = render(fixture("sw", "authenticate_ok.json"),
                       {"TOKEN": token, "EXPIRES_IN": str(int(time.time()) + 7200)}, json_quote)
        self.answer(200, reply, "application/json")

    def sw_stamp(self, body, mode, control):
        self.state.log("REQUEST sw stamp")
        authorization = self.headers.get("Authorization", "")
        token = authorization[len("Bearer "):] if authorization.startswith("Bearer ") else ""
        with self.state.lock:
            known = token in self.state.tokens or (self.state.long_token and token == self.state.long_token)
        if not known:
            return self.answer(401, fixture("sw", "token_refused.json"), "application/json")
        custom_id = self.headers.get("customid", "")
        if not custom_id or len(custom_id) > 100:
            return self.bad_request("sw", "customid")
        match = re.match(r'multipart/form-data; boundary=(\S+)$', self.headers.get("Content-Type", ""))
        if not match:
            return self.bad_request("sw", "Content-Type")
        boundary = match.group(1)
        template = fixture("sw", "stamp_request.txt").replace("\n", "\r\n")
        head, tail = template.split("{{XML}}")
        head = head.replace("{{BOUNDARY}}", boundary).encode("utf-8")
        tail = tail.replace("{{BOUNDARY}}", boundary).encode("utf-8")
        if not body.startswith(head) or not body.endswith(tail) or len(body) < len(head) + len(tail):
            return self.bad_request("sw", "el cuerpo no es el del ejemplo stamp_request.txt")
        document = body[len(head):len(body) - len(tail)].decode("utf-8")
        digest = hashlib.sha256(document.encode("utf-8")).hexdigest()
        with self.state.lock:
            earlier_digest = self.state.custom_ids.setdefault(custom_id, digest)
        if earlier_digest != digest:
            return self.answer(400, fixture("sw", "customid_reused.json"), "application/json")
        if mode == "http500":
            return self.answer(500, fixture("sw", "error_500.json"), "application/json")

        if self.state.earlier_stamp(document) is None:
            if mode.startswith("refuse-echo"):
                reason = {"message": f"CFDI33000 - usuario {self.state.user} contraseña {self.state.password} "
                                     f"token {token}", "messageDetail": None}
            elif mode.startswith("refuse-"):
                reason = json.loads(fixture("sw", "refusals.json"))[mode[len("refuse-"):]]
            else:
                reason = None
            if reason is not None:
                with self.state.lock:
                    self.state.custom_ids.pop(custom_id, None)
                reply = fixture("sw", "stamp_refused.json")
                reply = reply.replace("{{MESSAGE}}", json_quote(reason["message"]))
                reply = reply.replace("{{MESSAGE_DETAIL}}", json.dumps(reason["messageDetail"], ensure_ascii=False))
                return self.answer(400, reply, "application/json")
        stamp, new = self.state.stamp("sw", document)
        if mode == "foreign307":
            stamp, new = foreign(stamp), False
        template = fixture("sw", "stamp_ok.json" if new else "stamp_307.json")
        reply = render(template, stamp_values(stamp), json_quote)
        self.deliver(mode, control, lambda: self.answer(200 if new else 400, reply, "application/json"))


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

    def __init__(self, state, context):
        self.state = state
        self.context = context
        super().__init__(("127.0.0.1", 0), Handler)

    def process_request_thread(self, request, client_address):
        # The TLS handshake happens here, in the connection's own thread, so that a test can
        # have it fail before anything is sent.
        if self.state.take_handshake_failure():
            self.state.log("HANDSHAKE-FAILED")
            request.close()
            return
        try:
            request.settimeout(30)
            secured = self.context.wrap_socket(request, server_side=True)
        except (OSError, ssl.SSLError):
            request.close()
            return
        super().process_request_thread(secured, client_address)

    def handle_error(self, request, client_address):
        pass


def watch(parent, lifetime):
    started = time.monotonic()
    while True:
        time.sleep(0.5)
        if os.getppid() != parent or time.monotonic() - started > lifetime:
            os._exit(0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--state", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--token", default="")
    parser.add_argument("--lifetime", type=float, default=600)
    args = parser.parse_args()

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    state = State(args.state, args.user, args.password, args.token)
    server = Server(state, context)
    threading.Thread(target=watch, args=(os.getppid(), args.lifetime), daemon=True).start()
    print(f"PORT {server.server_address[1]}", flush=True)
    server.serve_forever(poll_interval=0.2)


if __name__ == "__main__":
    sys.exit(main())
