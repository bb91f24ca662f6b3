// A console that speaks to the simulator's RMCP+ server datagram by datagram,
// in-process on the server's virtual clock or over UDP to bmcsim: a whole
// login, a bare Open Session, and requests with an IPMI sequence number of
// the test's choosing.
#pragma once
#include "IpmiMessage.h"
#include "RakpMath.h"
#include "RmcpPacket.h"
#include "TCipherSuites.h"
#include "TLanServer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

// Sends one datagram; true with the reply when one came.
using TDatagramExchange = std::function<bool(const TBytes& datagram, TBytes& reply)>;

inline TDatagramExchange InProcess(TLanServer& server)
{
    return [&server](const TBytes& datagram, TBytes& reply) {
        return server.HandleDatagram(datagram.data(), datagram.size(), reply);
    };
}

// The same from one sender of the test's naming, as the UDP service tells
// senders apart by address and port.
inline TDatagramExchange FromSender(TLanServer& server, std::string sender)
{
    return [&server, sender = std::move(sender)](const TBytes& datagram, TBytes& reply) {
        return server.HandleDatagram(sender, datagram.data(), datagram.size(), reply);
    };
}

class TRawLanConsole {
public:
    TRawLanConsole(TDatagramExchange exchange, uint32_t consoleId, const std::string& user, const std::string& password)
        : send(std::move(exchange)), userName(user.begin(), user.end()), passwordKey(password.begin(), password.end())
    {
        context.consoleSessionId = consoleId;
        EXPECT_TRUE(SuiteNumbersOf(17, auth, integrity, confidentiality));
        EXPECT_EQ(SelectSuite(auth, integrity, confidentiality, false, algorithms), TSuiteVerdict::carried);
    }

    // Open Session only; the status the BMC answered, 0xFF for no answer.
    uint8_t OpenSession()
    {
        rmcp::TOpenSessionRequest request;
        request.tag = 1;
        request.privilege = rmcp::PrivilegeAdministrator;
        request.consoleSessionId = context.consoleSessionId;
        request.auth = auth;
        request.integrity = integrity;
        request.confidentiality = confidentiality;
        TBytes payload;
        rmcp::TOpenSessionResponse response;
        if (!Handshake(rmcp::PayloadOpenSessionRequest, rmcp::EncodeOpenSessionRequest(request), payload) ||
            !rmcp::DecodeOpenSessionResponse(payload, response))
            return 0xFF;
        context.bmcSessionId = response.bmcSessionId;
        return response.status;
    }

    // RAKP 1 to 4 after OpenSession; the first status that is not 0 (0xFF
    // for no answer), or 0 with the session established.
    uint8_t Authenticate()
    {
        rmcp::TRakp1 rakp1;
        rakp1.tag = 2;
        rakp1.bmcSessionId = context.bmcSessionId;
        rakp1.consoleRandom.fill(0x5A);
        rakp1.role = rmcp::PrivilegeAdministrator | rmcp::NameOnlyLookupBit;
        rakp1.userName = userName;
        context.consoleRandom = rakp1.consoleRandom;
        context.role = rakp1.role;
        context.userName = userName;
        TBytes payload;
        rmcp::TRakp2 rakp2;
        if (!Handshake(rmcp::PayloadRakp1, rmcp::EncodeRakp1(rakp1), payload) || !rmcp::DecodeRakp2(payload, rakp2))
            return 0xFF;
        if (rakp2.status != 0) return rakp2.status;
        context.bmcRandom = rakp2.bmcRandom;
        context.bmcGuid = rakp2.bmcGuid;
        rmcp::TRakp3 rakp3;
        rakp3.tag = 3;
        rakp3.bmcSessionId = context.bmcSessionId;
        rmcp::TRakp4 rakp4;
        if (!rmcp::ComputeRakp3Code(*algorithms.auth, passwordKey, context, rakp3.keyExchangeCode) ||
            !rmcp::DeriveSessionKeys(*algorithms.auth, passwordKey, context, keys) ||
            !Handshake(rmcp::PayloadRakp3, rmcp::EncodeRakp3(rakp3), payload) || !rmcp::DecodeRakp4(payload, rakp4))
            return 0xFF;
        return rakp4.status;
    }

    // A whole login up to the Administrator privilege.
    bool Login() { return OpenSession() == 0 && Authenticate() == 0 && RaisePrivilege(); }

    // Set Session Privilege Level to Administrator after Authenticate.
    bool RaisePrivilege()
    {
        rmcp::TIpmiMessage answer;
        return Request(rmcp::NetFnApp << 2, rmcp::SetSessionPrivilege, {rmcp::PrivilegeAdministrator}, 0, answer) &&
               answer.completionCode == 0;
    }

    // One request in the session with this IPMI sequence number (each
    // datagram with a new session sequence number, as a resend has);
    // false when no answer came.
    bool Request(uint8_t netFnLun, uint8_t command, const TBytes& data, uint8_t ipmiSequence,
                 rmcp::TIpmiMessage& answer)
    {
        rmcp::TIpmiMessage request;
        request.netFnLun = netFnLun;
        request.command = command;
        request.sequenceLun = static_cast<uint8_t>(ipmiSequence << 2);
        request.data = data;
        const rmcp::TProtection protection{algorithms.integrity, algorithms.confidentiality, &keys};
        TBytes message, datagram, reply, payload;
        rmcp::TV20Header header;
        return rmcp::EncodeRequest(request, message) &&
               rmcp::EncodeV20(rmcp::PayloadIpmi, context.bmcSessionId, ++outboundSequence, message, &protection,
                               datagram) &&
               send(datagram, reply) && rmcp::DecodeV20Header(reply.data(), reply.size(), header) &&
               rmcp::OpenV20Payload(reply.data(), reply.size(), header, protection, payload) &&
               rmcp::DecodeResponse(payload, answer);
    }

    uint32_t BmcSessionId() const { return context.bmcSessionId; }

private:
    bool Handshake(uint8_t payloadType, const TBytes& payload, TBytes& answer)
    {
        TBytes datagram, reply;
        rmcp::TV20Header header;
        return rmcp::EncodeV20(payloadType, 0, 0, payload, nullptr, datagram) && send(datagram, reply) &&
               rmcp::DecodeV20Header(reply.data(), reply.size(), header) &&
               rmcp::OpenV20Payload(reply.data(), reply.size(), header, rmcp::TProtection{}, answer);
    }

    TDatagramExchange send;
    TBytes userName;
    TBytes passwordKey;
    uint8_t auth = 0, integrity = 0, confidentiality = 0;
    TSuiteAlgorithms algorithms;
    rmcp::TRakpContext context;
    TSessionKeys keys;
    uint32_t outboundSequence = 0;
};
